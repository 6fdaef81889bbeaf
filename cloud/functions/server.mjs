// The callable-functions half of the local cloud stand-in (cloud/stand-in.sh starts it):
//   node cloud/functions/server.mjs --data-dir DIR [--port 5001] [--project demo-velquist]
// Listens on 127.0.0.1 only; port 0 picks a free port. Prints the address once it listens.
// Besides the callables, local clients (never pages) may set up runs and tests:
//   POST /__admin/organizations {"data": {"name", "adminEmail", "memberEmails": [...]}}
//   POST /__admin/shared-key-addresses {"data": {"uid", "originalKeyAddressId", "expiresAt"}}
//     puts that own entry into uid's recipient list with the expiry (seconds or null)
import { parseArgs } from 'node:util';
import { createCallableServer, REGION } from './src/http.mjs';
import { DirectoryStore } from './src/store.mjs';

const { values } = parseArgs({
  options: {
    'data-dir': { type: 'string' },
    port: { type: 'string', default: '5001' },
    project: { type: 'string', default: 'demo-velquist' },
  },
});
if (!values['data-dir'] || !/^\d+$/.test(values.port)) {
  console.error('usage: server.mjs --data-dir DIR [--port N] [--project ID]');
  process.exit(2);
}

const store = new DirectoryStore(values['data-dir']);
const server = createCallableServer({ store, projectId: values.project });
server.on('error', (error) => {
  console.error(`callable functions: ${error.message}`);
  process.exit(1);
});
server.listen(Number(values.port), '127.0.0.1', () => {
  const { port } = server.address();
  console.log(`callable functions at http://127.0.0.1:${port}/${values.project}/${REGION}/<name>`);
});

// Every change is on disk before it is answered, so stopping only has to close the listener.
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  });
}
