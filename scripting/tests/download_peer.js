// A peer for the download-target tests, on 127.0.0.1 at a port the system picks (printed as
// the first line). It serves one file (argv[2]) under three paths:
//   /honest  answers a Range request "bytes=E-" with 206 and "Content-Range: bytes E-L/N"
//   /wrong   answers every Range request with 206 for the bytes from 0 (a lying peer)
//   /missing 404
// and logs each request's Range header to stderr.
const http = require('http');
const fs = require('fs');

const body = fs.readFileSync(process.argv[2]);

const server = http.createServer((req, res) => {
    const range = req.headers['range'] || '';
    process.stderr.write(req.url + ' ' + range + '\n');

    if (req.url === '/missing') {
        res.writeHead(404, { 'Content-Length': 9 });
        res.end('not found');
        return;
    }

    const m = /^bytes=(\d+)-(\d*)$/.exec(range);

    if (m) {
        const start = req.url === '/wrong' ? 0 : parseInt(m[1], 10);
        const end = m[2] === '' ? body.length - 1 : Math.min(parseInt(m[2], 10), body.length - 1);
        res.writeHead(206, { 'Content-Length': end - start + 1, 'Content-Range': `bytes ${start}-${end}/${body.length}` });
        res.end(body.subarray(start, end + 1));
        return;
    }

    res.writeHead(200, { 'Content-Length': body.length });
    res.end(body);
});

server.listen(0, '127.0.0.1', () => console.log(server.address().port));
