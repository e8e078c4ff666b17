// The HTTP peer of the scripts' server tests: node ServerTestPeer.js <log file> <port file>.
// It listens on 127.0.0.1 (and a second server on 127.0.0.2) at ephemeral ports, writes
// {"port":..., "otherPort":...} into the port file once both listen, and appends one JSON line
// per request to the log file: id, method, path, query, headers, body, the number of requests
// in flight when it arrived and the address it arrived at; when a response ends, a line
// {"event": "end", id, url, bytes, complete, start, end} follows (body bytes written, whether
// the whole response was, times in ms). Nothing here connects anywhere. It
// ends when its parent process does (the test also kills it).
'use strict';

const http = require('http');
const fs = require('fs');
const url = require('url');

const logFile = process.argv[2];
const portFile = process.argv[3];
const fileSize = 1048576;
let inFlight = 0;
let nextId = 0;

// The downloadable file: a fixed byte pattern the tests recompute with python3.
const fileBytes = Buffer.alloc(fileSize);
for (let i = 0; i < fileSize; ++i)
    fileBytes[i] = (i * 7 + 13) % 251;

function log(entry) {
    fs.appendFileSync(logFile, JSON.stringify(entry) + '\n');
}

function parseRange(header, size) {
    const m = /^bytes=(\d+)-(\d*)$/.exec(header || '');
    if (!m)
        return null;
    const start = parseInt(m[1], 10);
    const end = m[2] === '' ? size - 1 : Math.min(parseInt(m[2], 10), size - 1);
    return start <= end ? { start, end } : null;
}

// Writes the bytes in pieces of `chunk`, one piece every `delayMs`, while the client listens.
function sendSlowly(res, bytes, chunk, delayMs) {
    let pos = 0;
    const step = () => {
        if (res.destroyed)
            return;
        if (pos >= bytes.length)
            return res.end();
        const piece = bytes.subarray(pos, Math.min(pos + chunk, bytes.length));
        pos += piece.length;
        if (pos >= bytes.length)
            return res.end(piece);
        res.write(piece);
        setTimeout(step, delayMs);
    };
    step();
}

// /file[?size=n][&throttle=ms][&ignoreRange][&overlong][&wrongRange][&noLength]: the first n
// bytes of the pattern (1 MB by default), Range-aware unless ignoreRange; overlong adds bytes
// after a range; wrongRange answers a range with the bytes from 0; noLength sends no
// Content-Length; throttle sends 32 KB every ms milliseconds.
function serveFile(req, res, query) {
    const size = Math.min(fileSize, parseInt(query.size || String(fileSize), 10));
    const whole = fileBytes.subarray(0, size);
    const range = parseRange(req.headers.range, size);
    let body = whole;
    let status = 200;
    const headers = { 'Content-Type': 'application/octet-stream', 'Accept-Ranges': 'bytes' };

    if (range && query.wrongRange !== undefined)
        range.start = 0; // a 206 for another range than asked

    if (range && query.ignoreRange === undefined) {
        status = 206;
        body = whole.subarray(range.start, range.end + 1);
        headers['Content-Range'] = `bytes ${range.start}-${range.end}/${size}`;
        if (query.overlong !== undefined)
            body = Buffer.concat([body, Buffer.alloc(4096, 0x55)]); // more than was asked for
    }

    if (query.noLength === undefined)
        headers['Content-Length'] = body.length;

    if (req.method === 'HEAD') {
        res.writeHead(status, headers);
        return res.end();
    }

    res.writeHead(status, headers);

    if (query.throttle !== undefined)
        sendSlowly(res, body, 32768, parseInt(query.throttle || '40', 10));
    else
        res.end(body);
}

function handle(req, res, body, address) {
    const parsed = url.parse(req.url, true);
    const path = parsed.pathname.replace(/^\/api(?=\/)/, ''); // the tests' base URLs may end in /api
    const query = parsed.query;

    const json = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(value));
    };
    const text = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'text/plain' });
        res.end(value);
    };

    if (address === '127.0.0.2')
        return text(200, 'reached the other host');

    let m;

    if (path === '/json' || path === '/json/')
        return json(200, { answer: 42, list: [1, 2, 3], name: 'peer' });
    if (path === '/echo' || path === '/echo/')
        return json(200, { method: req.method, path, query, body });
    if (path === '/text')
        return text(200, 'plain text, not JSON');
    if (path === '/empty')
        return text(200, '');
    if (path === '/missing')
        return text(404, 'nothing here');
    if (path === '/broken')
        return text(500, 'internal error');
    if ((m = /^\/redirect\/(\d+)$/.exec(path))) {
        const n = parseInt(m[1], 10);
        if (n === 0)
            return json(200, { redirected: true });
        res.writeHead(302, { Location: `/redirect/${n - 1}`, 'Content-Type': 'text/plain' });
        return res.end(`redirect ${n}`);
    }
    if (path === '/badheader') {
        // Header bytes that are no UTF-8 (node sends each character below 256 as one byte).
        res.writeHead(302, { Location: '/json\u00ff\u00fe', 'X-Bad': '\u00ff\u00c3' });
        return res.end('bad header');
    }
    if (path === '/loop') {
        res.writeHead(302, { Location: '/loop' });
        return res.end('loop');
    }
    if (path === '/elsewhere') {
        res.writeHead(302, { Location: `http://127.0.0.2:${otherPort}/json` });
        return res.end('elsewhere');
    }
    if (path === '/slow')
        return; // never answers: the client gives up or is closed
    if (path === '/trickle') {
        // An answer that never stalls and never ends: one byte every 200 ms while the client listens.
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        return sendSlowly(res, Buffer.alloc(fileSize, 32), 1, 200);
    }
    if (path === '/slowtext') {
        setTimeout(() => text(200, 'late'), parseInt(query.ms || '300', 10));
        return;
    }
    if (path === '/deep')
        return text(200, '['.repeat(100000) + ']'.repeat(100000));
    if (path === '/badutf8') {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        return res.end(Buffer.from([0x61, 0xff, 0xfe, 0x62, 0xc3]));
    }
    if (path === '/endless') {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        const piece = Buffer.alloc(65536, 0x61);
        const pump = () => {
            while (!res.destroyed && res.write(piece)) {}
            if (!res.destroyed)
                res.once('drain', pump);
        };
        res.on('close', () => {});
        return pump();
    }
    if (path === '/gigabyte') {
        res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': 1024 * 1024 * 1024 });
        const piece = Buffer.alloc(65536, 0x62);
        let sent = 0;
        const pump = () => {
            while (!res.destroyed && sent < 1024 * 1024 * 1024 && res.write(piece))
                sent += piece.length;
            if (!res.destroyed && sent < 1024 * 1024 * 1024)
                res.once('drain', pump);
        };
        return pump();
    }
    if (path.startsWith('/file') || path.startsWith('/files/'))
        return serveFile(req, res, query);

    return text(404, 'unknown path');
}

function makeServer(address) {
    return http.createServer((req, res) => {
        ++inFlight;
        const concurrent = inFlight;
        const id = ++nextId;
        const start = Date.now();
        let bytes = 0;
        const write = res.write.bind(res);
        const end = res.end.bind(res);
        res.write = (chunk, ...rest) => { if (chunk && typeof chunk !== 'function') bytes += chunk.length; return write(chunk, ...rest); };
        res.end = (chunk, ...rest) => { if (chunk && typeof chunk !== 'function') bytes += chunk.length; return end(chunk, ...rest); };
        let finished = false;
        const done = (complete) => {
            if (finished)
                return;
            finished = true;
            --inFlight;
            // A client may close as soon as it has the announced length, before our end().
            const length = parseInt(res.getHeader('content-length') || '-1', 10);
            log({ event: 'end', id, url: req.url, bytes, complete: complete || (length >= 0 && bytes >= length),
                  start, end: Date.now() });
        };
        res.on('finish', () => done(true));   // everything was handed to the connection
        res.on('close', () => done(false));   // the connection closed first

        const chunks = [];
        req.on('data', (c) => chunks.push(c));
        req.on('end', () => {
            const body = Buffer.concat(chunks).toString('utf8');
            const parsed = url.parse(req.url, true);
            log({ id, address, method: req.method, url: req.url, path: parsed.pathname, query: parsed.query,
                  headers: req.headers, body, concurrent });
            handle(req, res, body, address);
        });
    });
}

let otherPort = 0;
const main = makeServer('127.0.0.1');
const other = makeServer('127.0.0.2');

other.listen(0, '127.0.0.2', () => {
    otherPort = other.address().port;
    main.listen(0, '127.0.0.1', () => {
        fs.writeFileSync(portFile + '.part', JSON.stringify({ port: main.address().port, otherPort }));
        fs.renameSync(portFile + '.part', portFile);
    });
});

const parent = process.ppid;
setInterval(() => { if (process.ppid !== parent) process.exit(0); }, 250);
