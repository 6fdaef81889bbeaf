// Loaded into the Auth emulator's process (node --require) by stand-in.sh.
//
// The emulator imports a saved state by uploading every account again, and an upload sets the
// account's validSince to the time of the upload. Every ID token issued before the restart is then
// refused as expired, and a client that restores its stored sign-in drops it, although its refresh
// token is still good. Here an uploaded account keeps the validSince that its record carries, so
// tokens stay exactly as valid as they were before the restart: a token revoked by a password
// change stays refused.
'use strict';
const path = require('node:path');

const { authOperations } = require(
  path.join(__dirname, '../node_modules/firebase-tools/lib/emulator/auth/operations.js'),
);
const accountTables = [
  authOperations?.identitytoolkit?.projects?.accounts,
  authOperations?.identitytoolkit?.projects?.tenants?.accounts,
];
const upload = accountTables[0]?.batchCreate;
if (typeof upload !== 'function' || accountTables.some((table) => table?.batchCreate !== upload)) {
  throw new Error('keep-valid-since: the Auth emulator has no accounts:batchCreate where expected');
}

function uploadKeepingValidSince(state, request, context) {
  const answer = upload(state, request, context);
  const failed = new Set((answer.error ?? []).map((failure) => failure.index));
  (request.users ?? []).forEach((user, index) => {
    if (!failed.has(index) && /^\d+$/.test(user.validSince ?? '')) {
      state.updateUserByLocalId(user.localId, { validSince: user.validSince });
    }
  });
  return answer;
}

for (const table of accountTables) table.batchCreate = uploadKeepingValidSince;
