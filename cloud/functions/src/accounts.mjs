import { readArguments } from './arguments.mjs';
import { getOwn, putOwn } from './records.mjs';

const PERSONAL_PLAN = '1';
const ORGANIZATION_PLAN = '2';

export function getMe({ caller, db }) {
  const account = getOwn(db.accounts, caller.uid);
  const organization = account?.organizationId ? getOwn(db.organizations, account.organizationId) : undefined;
  if (!organization) {
    return { plan: PERSONAL_PLAN, payerUid: caller.uid, organizationName: null };
  }
  return {
    plan: ORGANIZATION_PLAN,
    payerUid: organization.payerUid,
    organizationName: organization.name,
  };
}

// Called by the page right after sign-up: an account whose address an organisation has listed
// becomes managed by it; its administrator becomes the payer.
export function setupOrganization({ caller, db }) {
  const account = putOwn(db.accounts, caller.uid, { email: caller.email, organizationId: null });
  for (const organization of Object.values(db.organizations)) {
    if (join(organization, caller.uid, account)) break;
  }
  return null;
}

// Organisations are made by hand for local runs and tests; accounts already set up with a listed
// address join at once, later ones when they call setupOrganization.
export function addOrganization({ data, db, newId }) {
  const args = readArguments(data, { name: 'nonEmpty', adminEmail: 'email', memberEmails: 'emailList' });
  const id = newId();
  const organization = putOwn(db.organizations, id, {
    id,
    name: args.name,
    adminEmail: normalised(args.adminEmail),
    memberEmails: args.memberEmails.map(normalised),
    payerUid: null,
  });
  for (const [uid, account] of Object.entries(db.accounts)) join(organization, uid, account);
  return { id };
}

function join(organization, uid, account) {
  const email = normalised(account.email);
  if (email === organization.adminEmail) organization.payerUid = uid;
  else if (!organization.memberEmails.includes(email)) return false;
  account.organizationId = organization.id;
  return true;
}

function normalised(email) {
  return typeof email === 'string' ? email.toLowerCase() : null;
}
