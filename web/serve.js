// A static file server for the web build's site, on 127.0.0.1 only:
//   node web/serve.js SITE_DIR [PORT]   (PORT 0 picks a free one)
// Also used by the tests (require it and call serve()).
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.txt': 'text/plain; charset=utf-8',
};

// Serves the files under each root, the first root that has the path; resolves
// to the listening server.
function serve(roots, port) {
  roots = [].concat(roots).map((root) => path.resolve(root));
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    for (const root of roots) {
      const file = path.join(root, name === '/' ? 'index.html' : name);
      if (!file.startsWith(root + path.sep)) break;
      let data;
      try {
        data = fs.readFileSync(file);
      } catch (error) {
        continue;
      }
      response.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(data);
      return;
    }
    response.writeHead(404, { 'Content-Type': 'text/plain' });
    response.end('not found\n');
  });
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

if (require.main === module) {
  const site = process.argv[2] || 'build-web/site';
  serve(site, Number(process.argv[3] || 8080)).then((server) => {
    console.log(`Serving ${site} at http://127.0.0.1:${server.address().port}/ (Ctrl+C stops)`);
  });
}
module.exports = { serve };
