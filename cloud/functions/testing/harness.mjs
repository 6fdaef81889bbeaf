import { generateKeyPairSync } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createCallableServer, REGION } from '../src/http.mjs';
import { DirectoryStore } from '../src/store.mjs';

export const PROJECT_ID = 'demo-velquist';

export function rsaPublicKeyPem() {
  const { publicKey } = generateKeyPairSync('rsa', { modulusLength: 2048 });
  return publicKey.export({ type: 'spki', format: 'pem' });
}

// Builds an ID token the way the Auth emulator does: alg "none", empty signature.
export function unsignedIdToken(claims) {
  const encode = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
  return `${encode({ alg: 'none', typ: 'JWT' })}.${encode(claims)}.`;
}

export function emulatorClaims({ uid, email, emailVerified, nowMs }) {
  const iat = Math.floor(nowMs / 1000);
  return {
    email,
    email_verified: emailVerified,
    auth_time: iat,
    user_id: uid,
    firebase: { identities: { email: [email] }, sign_in_provider: 'password' },
    iat,
    exp: iat + 3600,
    aud: PROJECT_ID,
    iss: `https://securetoken.google.com/${PROJECT_ID}`,
    sub: uid,
  };
}

export class TestClock {
  constructor(nowMs = Date.UTC(2030, 0, 1)) {
    this.nowMs = nowMs;
  }

  now = () => this.nowMs;

  advance(ms) {
    this.nowMs += ms;
  }
}

// One service on a free loopback port over a data folder, with a clock the test moves.
export class TestService {
  static async start({ dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'vq-cloud-')), clock } = {}) {
    const service = new TestService(dataDir, clock ?? new TestClock());
    await service.#listen();
    return service;
  }

  #server;
  logged = [];

  constructor(dataDir, clock) {
    this.dataDir = dataDir;
    this.clock = clock;
  }

  async #listen() {
    this.#server = createCallableServer({
      store: new DirectoryStore(this.dataDir),
      projectId: PROJECT_ID,
      now: this.clock.now,
      log: (line) => this.logged.push(line),
    });
    await new Promise((resolve) => this.#server.listen(0, '127.0.0.1', resolve));
    this.origin = `http://127.0.0.1:${this.#server.address().port}`;
  }

  async stop() {
    this.#server.closeAllConnections();
    await new Promise((resolve) => this.#server.close(resolve));
  }

  async close() {
    await this.stop();
    fs.rmSync(this.dataDir, { recursive: true, force: true });
  }

  // A new process over the same data folder.
  async restart() {
    await this.stop();
    await this.#listen();
  }

  user(name, { verified = true } = {}) {
    return new TestUser(this, `uid-${name}`, `${name}@example.com`, verified);
  }

  // Posts {"data": data} and gives the HTTP status, the parsed answer and the headers.
  async post(urlPath, body, headers = {}) {
    const response = await fetch(`${this.origin}${urlPath}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', ...headers },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });
    return { status: response.status, body: await response.json(), headers: response.headers };
  }

  callablePath(name) {
    return `/${PROJECT_ID}/${REGION}/${name}`;
  }

  call(name, data, headers) {
    return this.post(this.callablePath(name), { data }, headers);
  }
}

export class TestUser {
  constructor(service, uid, email, verified) {
    Object.assign(this, { service, uid, email, verified });
  }

  token() {
    return unsignedIdToken(
      emulatorClaims({
        uid: this.uid,
        email: this.email,
        emailVerified: this.verified,
        nowMs: this.service.clock.nowMs,
      }),
    );
  }

  call(name, data = null) {
    return this.service.call(name, data, { Authorization: `Bearer ${this.token()}` });
  }

  // The result of a call that must succeed.
  async result(name, data = null) {
    const { status, body } = await this.call(name, data);
    if (status !== 200) throw new Error(`${name}: ${status} ${JSON.stringify(body)}`);
    return body.result;
  }

  async publishKey(publicKey, { keyId = `key-${this.uid}`, label = 'my key' } = {}) {
    const { id } = await this.result('setOriginalKeyAddress', {
      keyId,
      ownerName: `owner of ${this.uid}`,
      email: this.email,
      publicKey,
      label,
    });
    return id;
  }
}
