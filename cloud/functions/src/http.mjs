import http from 'node:http';
import { addOrganization } from './accounts.mjs';
import { CALLABLES } from './callables.mjs';
import { CallableError, failedPrecondition, internal, invalidArgument, notFound, permissionDenied } from './errors.mjs';
import { callerFromAuthorization } from './id-token.mjs';
import { getOwn, newRecordId } from './records.mjs';
import { putSharedEntryForTests } from './shared-entries.mjs';

export const REGION = 'asia-northeast1';
// Local clients only (never pages): set-ups for local runs and tests that no callable offers.
const ADMIN = {
  '/__admin/organizations': addOrganization,
  '/__admin/shared-key-addresses': putSharedEntryForTests,
};
const MAX_BODY_BYTES = 256 * 1024;

// The program's page runs at app://localhost; the page's dev server and browser tests on loopback.
function isAllowedOrigin(origin) {
  return origin === 'app://localhost' || /^http:\/\/(localhost|127\.0\.0\.1):\d{1,5}$/.test(origin);
}

// Answers the callable protocol: POST /<project>/<region>/<name> with {"data": …}, answered with
// {"result": …} or {"error": {"status", "message"}}.
export function createCallableServer({ store, projectId, now = Date.now, newId = newRecordId, log = console.log }) {
  const callablePrefix = `/${projectId}/${REGION}/`;

  async function route(req, res) {
    const { pathname } = new URL(req.url, 'http://127.0.0.1');
    if (pathname === '/' && req.method === 'GET') return send(res, 200, { ready: true });
    const adminTask = getOwn(ADMIN, pathname);
    if (adminTask) return admin(req, res, adminTask);
    const callable = pathname.startsWith(callablePrefix)
      ? getOwn(CALLABLES, pathname.slice(callablePrefix.length))
      : undefined;
    if (!callable) return send(res, 404, notFound(`no function at ${pathname}`));
    if (req.method === 'OPTIONS') return preflight(req, res);
    return call(req, res, callable);
  }

  async function call(req, res, callable) {
    const origin = req.headers.origin;
    const cors = isAllowedOrigin(origin) ? origin : null;
    await answer(res, cors, async () => {
      if (origin !== undefined && !cors) throw permissionDenied(`origin ${origin} is not allowed`);
      const data = await readData(req);
      const caller = callerFromAuthorization(req.headers.authorization, { projectId, nowMs: now() });
      if (callable.verified && !caller.emailVerified) {
        throw failedPrecondition('email is not verified');
      }
      const context = { caller, data, newId, nowMs: now(), log };
      return callable.writes
        ? store.update((db) => callable.run({ ...context, db }))
        : callable.run({ ...context, db: store.data });
    });
  }

  // A request naming any web origin is refused: a page must never reach these.
  async function admin(req, res, task) {
    await answer(res, null, async () => {
      if (req.headers.origin !== undefined) throw permissionDenied('not for web pages');
      const data = await readData(req);
      return store.update((db) => task({ data, db, newId, nowMs: now() }));
    });
  }

  return http.createServer((req, res) => {
    route(req, res).catch((error) => {
      console.error(error);
      if (!res.headersSent) send(res, 500, internal());
    });
  });
}

async function answer(res, cors, produce) {
  try {
    send(res, 200, { result: (await produce()) ?? null }, cors);
  } catch (error) {
    if (!(error instanceof CallableError)) console.error(error);
    const failure = error instanceof CallableError ? error : internal();
    send(res, failure.httpStatus, failure, cors);
  }
}

function preflight(req, res) {
  const origin = req.headers.origin;
  if (!isAllowedOrigin(origin)) return res.writeHead(403).end();
  const requested = req.headers['access-control-request-headers'] ?? '';
  res
    .writeHead(204, {
      'Access-Control-Allow-Origin': origin,
      'Access-Control-Allow-Methods': 'POST',
      'Access-Control-Allow-Headers': /^[\w-]+(\s*,\s*[\w-]+)*$/.test(requested)
        ? requested
        : 'Authorization, Content-Type',
      'Access-Control-Max-Age': '600',
      Vary: 'Origin, Access-Control-Request-Headers',
    })
    .end();
}

function send(res, status, body, cors = null) {
  const headers = { 'Content-Type': 'application/json; charset=utf-8' };
  if (cors) Object.assign(headers, { 'Access-Control-Allow-Origin': cors, Vary: 'Origin' });
  res.writeHead(status, headers).end(JSON.stringify(body));
}

async function readData(req) {
  if (req.method !== 'POST') throw invalidArgument('request must be POST');
  if (!/^application\/json\s*(;|$)/i.test(req.headers['content-type'] ?? '')) {
    throw invalidArgument('request must be application/json');
  }
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size <= MAX_BODY_BYTES) chunks.push(chunk);
  }
  if (size > MAX_BODY_BYTES) throw invalidArgument('request too large');
  let body;
  try {
    body = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  } catch {
    throw invalidArgument('request body is not JSON');
  }
  if (body === null || typeof body !== 'object' || !Object.hasOwn(body, 'data')) {
    throw invalidArgument('request body has no data');
  }
  return body.data;
}
