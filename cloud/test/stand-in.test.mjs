// Starts the real stand-in through its script: the Auth emulator and the functions service.
// Skips (never passes) when the emulator cannot be installed or started here.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { generateKeyPairSync } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { fileURLToPath } from 'node:url';

const SCRIPT = fileURLToPath(new URL('../stand-in.sh', import.meta.url));
const PROJECT_ID = 'demo-velquist';
const CANNOT_START = { 2: 'firebase-tools cannot be installed', 3: 'the Auth emulator cannot start' };

let workDir;
let env;
before(async () => {
  workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vq-stand-in-'));
  const [auth, functions, hub, logging] = await freePorts(4);
  env = {
    ...process.env,
    VQ_CLOUD_RUN_DIR: path.join(workDir, 'run'),
    VQ_CLOUD_AUTH_PORT: String(auth),
    VQ_CLOUD_FUNCTIONS_PORT: String(functions),
    VQ_CLOUD_HUB_PORT: String(hub),
    VQ_CLOUD_LOGGING_PORT: String(logging),
  };
});
after(() => {
  standIn('stop');
  fs.rmSync(workDir, { recursive: true, force: true });
});

async function freePorts(count) {
  const servers = await Promise.all(
    Array.from({ length: count }, () => {
      const server = net.createServer();
      return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
    }),
  );
  const ports = servers.map((s) => s.address().port);
  await Promise.all(servers.map((s) => new Promise((resolve) => s.close(resolve))));
  return ports;
}

function standIn(...args) {
  return spawnSync('bash', [SCRIPT, ...args], { env, encoding: 'utf8', timeout: 300_000 });
}

// Starts the stand-in, or skips the test with the reason when this machine cannot run the emulator.
function startOrSkip(t, ...args) {
  const { status, stdout, stderr } = standIn('start', ...args);
  if (CANNOT_START[status]) {
    t.skip(`SKIPPED: ${CANNOT_START[status]}: ${stderr.trim().split('\n').slice(-3).join(' | ')}`);
    return null;
  }
  assert.equal(status, 0, `${stdout}\n${stderr}`);
  const values = Object.fromEntries(
    fs
      .readFileSync(path.join(env.VQ_CLOUD_RUN_DIR, 'stand-in.env'), 'utf8')
      .trim()
      .split('\n')
      .map((line) => line.split('=')),
  );
  return { ...values, stdout };
}

// Plain node:http with no connection reuse: a kept-alive socket to a stopped emulator would
// otherwise meet its successor on the same port.
function request(url, { method = 'GET', body, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method, headers, agent: false }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        resolve({ status: res.statusCode, body: text.startsWith('{') ? JSON.parse(text) : text });
      });
    });
    req.on('error', reject);
    req.end(body);
  });
}

const post = (url, body, headers = {}) =>
  request(url, {
    method: 'POST',
    body: JSON.stringify(body),
    headers: { 'Content-Type': 'application/json', ...headers },
  });

class EmulatorAccount {
  constructor(cloud, email, password = 'secret-password') {
    Object.assign(this, { cloud, email, password });
  }

  accounts(operation, body) {
    return post(
      `${this.cloud.VQ_CLOUD_AUTH_URL}/identitytoolkit.googleapis.com/v1/accounts:${operation}?key=any`,
      body,
    );
  }

  async signUp() {
    const { status, body } = await this.accounts('signUp', {
      email: this.email,
      password: this.password,
      returnSecureToken: true,
    });
    assert.equal(status, 200, JSON.stringify(body));
    Object.assign(this, { idToken: body.idToken, refreshToken: body.refreshToken });
  }

  async signIn() {
    const { status, body } = await this.accounts('signInWithPassword', {
      email: this.email,
      password: this.password,
      returnSecureToken: true,
    });
    assert.equal(status, 200, JSON.stringify(body));
    Object.assign(this, { idToken: body.idToken, refreshToken: body.refreshToken });
  }

  // The account as the emulator gives it to the holder of an ID token.
  lookup(idToken = this.idToken) {
    return this.accounts('lookup', { idToken });
  }

  async changePassword(password) {
    const { status, body } = await this.accounts('update', {
      idToken: this.idToken,
      password,
      returnSecureToken: true,
    });
    assert.equal(status, 200, JSON.stringify(body));
    Object.assign(this, { password, idToken: body.idToken, refreshToken: body.refreshToken });
  }

  async refresh() {
    const { status, body } = await post(`${this.cloud.VQ_CLOUD_AUTH_URL}/securetoken.googleapis.com/v1/token?key=any`, {
      grantType: 'refresh_token',
      refreshToken: this.refreshToken,
    });
    assert.equal(status, 200, JSON.stringify(body));
    this.idToken = body.id_token;
  }

  // Follows the verification link the emulator "mailed", then signs in again for a fresh token.
  async verify() {
    await this.accounts('sendOobCode', { requestType: 'VERIFY_EMAIL', idToken: this.idToken });
    const codes = await request(`${this.cloud.VQ_CLOUD_AUTH_URL}/emulator/v1/projects/${PROJECT_ID}/oobCodes`);
    const code = codes.body.oobCodes.findLast((c) => c.email === this.email);
    assert.equal((await request(code.oobLink)).status, 200);
    await this.signIn();
  }

  call(name, data = null) {
    return post(
      `${this.cloud.VQ_CLOUD_FUNCTIONS_URL}/${PROJECT_ID}/asia-northeast1/${name}`,
      { data },
      { Authorization: `Bearer ${this.idToken}`, Origin: 'app://localhost' },
    );
  }
}

function assertStopped(cloud) {
  for (const pid of [cloud.VQ_CLOUD_AUTH_PID, cloud.VQ_CLOUD_FUNCTIONS_PID]) {
    assert.throws(() => process.kill(-Number(pid), 0), { code: 'ESRCH' }, `group ${pid}`);
  }
  assert.equal(standIn('status').status, 1);
}

it('starts both, the functions accept the emulator’s tokens, and stop ends both', { timeout: 300_000 }, async (t) => {
  const cloud = startOrSkip(t);
  if (!cloud) return;
  try {
    assert.match(cloud.stdout, new RegExp(`Auth emulator +${cloud.VQ_CLOUD_AUTH_URL}`));
    assert.equal(cloud.VQ_CLOUD_AUTH_URL, `http://127.0.0.1:${env.VQ_CLOUD_AUTH_PORT}`);
    assert.equal(standIn('status').status, 0);
    assert.equal(standIn('start').status, 1, 'a second start while running is refused');

    const user = new EmulatorAccount(cloud, 'first@example.com');
    await user.signUp();
    const me = await user.call('getMe');
    assert.equal(me.status, 200, JSON.stringify(me.body));
    assert.equal(me.body.result.plan, '1');
    const unverified = await user.call('setupLink', {
      issuerName: 'A',
      unlockerEmail: 'b@example.com',
      unlockerName: 'B',
    });
    assert.equal(unverified.body.error?.status, 'FAILED_PRECONDITION');

    await user.verify();
    const link = await user.call('setupLink', {
      issuerName: 'A',
      unlockerEmail: 'b@example.com',
      unlockerName: 'B',
    });
    assert.match(link.body.result?.url ?? '', /^velquist:\/route\/activateLink\?id=/);
  } finally {
    assert.equal(standIn('stop').status, 0);
  }
  assertStopped(cloud);
});

it('keeps accounts and the directory in the state folder from one run to the next', { timeout: 300_000 }, async (t) => {
  const stateDir = path.join(workDir, 'state');
  const first = startOrSkip(t, '--state', stateDir);
  if (!first) return;
  const user = new EmulatorAccount(first, 'kept@example.com');
  const publicKey = generateKeyPairSync('rsa', { modulusLength: 2048 }).publicKey.export({
    type: 'spki',
    format: 'pem',
  });
  let entryId;
  try {
    await user.signUp();
    await user.verify();
    const published = await user.call('setOriginalKeyAddress', {
      keyId: '42',
      ownerName: 'Kept',
      email: user.email,
      publicKey,
      label: 'Kept',
    });
    entryId = published.body.result.id;
  } finally {
    standIn('stop');
  }
  assertStopped(first);

  const second = startOrSkip(t, '--state', stateDir);
  if (!second) return;
  try {
    user.cloud = second;
    await user.signIn();
    const list = await user.call('listOriginalKeyAddresses');
    assert.deepEqual(Object.keys(list.body.result), [entryId]);
  } finally {
    standIn('stop');
  }

  // Without the state folder the next run starts empty.
  const fresh = startOrSkip(t);
  if (!fresh) return;
  try {
    user.cloud = fresh;
    const { status } = await user.accounts('signInWithPassword', {
      email: user.email,
      password: user.password,
      returnSecureToken: true,
    });
    assert.equal(status, 400);
  } finally {
    standIn('stop');
  }
});

// A client keeps its ID and refresh tokens across a restart of the stand-in; those the service
// would still accept must stay good, and those it had revoked must stay refused.
it(
  'keeps sign-ins across a restart with the state folder, revoked ones stay refused',
  { timeout: 300_000 },
  async (t) => {
    const stateDir = path.join(workDir, 'sessions');
    const first = startOrSkip(t, '--state', stateDir);
    if (!first) return;
    const kept = new EmulatorAccount(first, 'session@example.com');
    const revoked = new EmulatorAccount(first, 'revoked@example.com');
    let revokedToken;
    try {
      await kept.signUp();
      await kept.verify();
      await revoked.signUp();
      revokedToken = revoked.idToken;
      // Token times are whole seconds: a change in the second of issue would not revoke.
      await new Promise((resolve) => setTimeout(resolve, 1100));
      await revoked.changePassword('changed-password');
      assert.equal((await revoked.lookup(revokedToken)).status, 400, 'revoked before the restart');
    } finally {
      standIn('stop');
    }

    const second = startOrSkip(t, '--state', stateDir);
    if (!second) return;
    try {
      kept.cloud = revoked.cloud = second;
      const lookedUp = await kept.lookup();
      assert.equal(lookedUp.status, 200, JSON.stringify(lookedUp.body));
      assert.equal(lookedUp.body.users[0].emailVerified, true);
      assert.equal((await kept.call('getMe')).status, 200);
      await kept.refresh();
      assert.equal((await kept.lookup()).status, 200);

      assert.equal((await revoked.lookup()).status, 200, 'the token issued at the change');
      const refused = await revoked.lookup(revokedToken);
      assert.equal(refused.status, 400);
      assert.equal(refused.body.error.message, 'TOKEN_EXPIRED');
    } finally {
      standIn('stop');
    }
  },
);
