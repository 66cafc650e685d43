#include "platform/key_names.h"

namespace {

// Index: key code 0..322 (the keyboard key symbols); nullptr: no name.
const char *const KEY_NAMES[KEYBOARD_KEY_CODES] = {
    nullptr,        // 0
    nullptr,        // 1
    nullptr,        // 2
    nullptr,        // 3
    nullptr,        // 4
    nullptr,        // 5
    nullptr,        // 6
    nullptr,        // 7
    "backspace",    // 8
    "tab",          // 9
    nullptr,        // 10
    nullptr,        // 11
    "clear",        // 12
    "return",       // 13
    nullptr,        // 14
    nullptr,        // 15
    nullptr,        // 16
    nullptr,        // 17
    nullptr,        // 18
    "pause",        // 19
    nullptr,        // 20
    nullptr,        // 21
    nullptr,        // 22
    nullptr,        // 23
    nullptr,        // 24
    nullptr,        // 25
    nullptr,        // 26
    "escape",       // 27
    nullptr,        // 28
    nullptr,        // 29
    nullptr,        // 30
    nullptr,        // 31
    "space",        // 32
    "!",            // 33
    "\"",           // 34
    "#",            // 35
    "$",            // 36
    nullptr,        // 37
    "&",            // 38
    "'",            // 39
    "(",            // 40
    ")",            // 41
    "*",            // 42
    "+",            // 43
    ",",            // 44
    "-",            // 45
    ".",            // 46
    "/",            // 47
    "0",            // 48
    "1",            // 49
    "2",            // 50
    "3",            // 51
    "4",            // 52
    "5",            // 53
    "6",            // 54
    "7",            // 55
    "8",            // 56
    "9",            // 57
    ":",            // 58
    ");",           // 59
    "<",            // 60
    "=",            // 61
    ">",            // 62
    "?",            // 63
    "@",            // 64
    nullptr,        // 65
    nullptr,        // 66
    nullptr,        // 67
    nullptr,        // 68
    nullptr,        // 69
    nullptr,        // 70
    nullptr,        // 71
    nullptr,        // 72
    nullptr,        // 73
    nullptr,        // 74
    nullptr,        // 75
    nullptr,        // 76
    nullptr,        // 77
    nullptr,        // 78
    nullptr,        // 79
    nullptr,        // 80
    nullptr,        // 81
    nullptr,        // 82
    nullptr,        // 83
    nullptr,        // 84
    nullptr,        // 85
    nullptr,        // 86
    nullptr,        // 87
    nullptr,        // 88
    nullptr,        // 89
    nullptr,        // 90
    "[",            // 91
    "\\",           // 92
    "]",            // 93
    "^",            // 94
    "_",            // 95
    "`",            // 96
    "a",            // 97
    "b",            // 98
    "c",            // 99
    "d",            // 100
    "e",            // 101
    "f",            // 102
    "g",            // 103
    "h",            // 104
    "i",            // 105
    "j",            // 106
    "k",            // 107
    "l",            // 108
    "m",            // 109
    "n",            // 110
    "o",            // 111
    "p",            // 112
    "q",            // 113
    "r",            // 114
    "s",            // 115
    "t",            // 116
    "u",            // 117
    "v",            // 118
    "w",            // 119
    "x",            // 120
    "y",            // 121
    "z",            // 122
    nullptr,        // 123
    nullptr,        // 124
    nullptr,        // 125
    nullptr,        // 126
    "delete",       // 127
    nullptr,        // 128
    nullptr,        // 129
    nullptr,        // 130
    nullptr,        // 131
    nullptr,        // 132
    nullptr,        // 133
    nullptr,        // 134
    nullptr,        // 135
    nullptr,        // 136
    nullptr,        // 137
    nullptr,        // 138
    nullptr,        // 139
    nullptr,        // 140
    nullptr,        // 141
    nullptr,        // 142
    nullptr,        // 143
    nullptr,        // 144
    nullptr,        // 145
    nullptr,        // 146
    nullptr,        // 147
    nullptr,        // 148
    nullptr,        // 149
    nullptr,        // 150
    nullptr,        // 151
    nullptr,        // 152
    nullptr,        // 153
    nullptr,        // 154
    nullptr,        // 155
    nullptr,        // 156
    nullptr,        // 157
    nullptr,        // 158
    nullptr,        // 159
    "world 0",      // 160
    "world 1",      // 161
    "world 2",      // 162
    "world 3",      // 163
    "world 4",      // 164
    "world 5",      // 165
    "world 6",      // 166
    "world 7",      // 167
    "world 8",      // 168
    "world 9",      // 169
    "world 10",     // 170
    "world 11",     // 171
    "world 12",     // 172
    "world 13",     // 173
    "world 14",     // 174
    "world 15",     // 175
    "world 16",     // 176
    "world 17",     // 177
    "world 18",     // 178
    "world 19",     // 179
    "world 20",     // 180
    "world 21",     // 181
    "world 22",     // 182
    "world 23",     // 183
    "world 24",     // 184
    "world 25",     // 185
    "world 26",     // 186
    "world 27",     // 187
    "world 28",     // 188
    "world 29",     // 189
    "world 30",     // 190
    "world 31",     // 191
    "world 32",     // 192
    "world 33",     // 193
    "world 34",     // 194
    "world 35",     // 195
    "world 36",     // 196
    "world 37",     // 197
    "world 38",     // 198
    "world 39",     // 199
    "world 40",     // 200
    "world 41",     // 201
    "world 42",     // 202
    "world 43",     // 203
    "world 44",     // 204
    "world 45",     // 205
    "world 46",     // 206
    "world 47",     // 207
    "world 48",     // 208
    "world 49",     // 209
    "world 50",     // 210
    "world 51",     // 211
    "world 52",     // 212
    "world 53",     // 213
    "world 54",     // 214
    "world 55",     // 215
    "world 56",     // 216
    "world 57",     // 217
    "world 58",     // 218
    "world 59",     // 219
    "world 60",     // 220
    "world 61",     // 221
    "world 62",     // 222
    "world 63",     // 223
    "world 64",     // 224
    "world 65",     // 225
    "world 66",     // 226
    "world 67",     // 227
    "world 68",     // 228
    "world 69",     // 229
    "world 70",     // 230
    "world 71",     // 231
    "world 72",     // 232
    "world 73",     // 233
    "world 74",     // 234
    "world 75",     // 235
    "world 76",     // 236
    "world 77",     // 237
    "world 78",     // 238
    "world 79",     // 239
    "world 80",     // 240
    "world 81",     // 241
    "world 82",     // 242
    "world 83",     // 243
    "world 84",     // 244
    "world 85",     // 245
    "world 86",     // 246
    "world 87",     // 247
    "world 88",     // 248
    "world 89",     // 249
    "world 90",     // 250
    "world 91",     // 251
    "world 92",     // 252
    "world 93",     // 253
    "world 94",     // 254
    "world 95",     // 255
    "[0]",          // 256
    "[1]",          // 257
    "[2]",          // 258
    "[3]",          // 259
    "[4]",          // 260
    "[5]",          // 261
    "[6]",          // 262
    "[7]",          // 263
    "[8]",          // 264
    "[9]",          // 265
    "[.]",          // 266
    "[/]",          // 267
    "[*]",          // 268
    "[-]",          // 269
    "[+]",          // 270
    "enter",        // 271
    "equals",       // 272
    "up",           // 273
    "down",         // 274
    "right",        // 275
    "left",         // 276
    "insert",       // 277
    "home",         // 278
    "end",          // 279
    "page up",      // 280
    "page down",    // 281
    "f1",           // 282
    "f2",           // 283
    "f3",           // 284
    "f4",           // 285
    "f5",           // 286
    "f6",           // 287
    "f7",           // 288
    "f8",           // 289
    "f9",           // 290
    "f10",          // 291
    "f11",          // 292
    "f12",          // 293
    "f13",          // 294
    "f14",          // 295
    "f15",          // 296
    nullptr,        // 297
    nullptr,        // 298
    nullptr,        // 299
    "numlock",      // 300
    "caps lock",    // 301
    "scroll lock",  // 302
    "right shift",  // 303
    "left shift",   // 304
    "right ctrl",   // 305
    "left ctrl",    // 306
    "right alt",    // 307
    "left alt",     // 308
    "right meta",   // 309
    "left meta",    // 310
    "left super",   // 311
    "right super",  // 312
    "alt gr",       // 313
    "compose",      // 314
    "help",         // 315
    "print screen", // 316
    "sys req",      // 317
    "break",        // 318
    "menu",         // 319
    "power",        // 320
    "euro",         // 321
    "undo",         // 322
};

} // namespace

const char *keyboard_key_name(int32_t code) {
    if (code < 0 || code >= KEYBOARD_KEY_CODES) return nullptr;
    return KEY_NAMES[code];
}
