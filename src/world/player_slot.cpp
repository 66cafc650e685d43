/*
 * Defines both player records and the credits, zero at program start.
 */
#include "world/player_slot.h"

PlayerSlot player_slots[2];
int32_t credits = 0;
