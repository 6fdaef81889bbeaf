import type { MeRecord } from '../cloud/callables';

/** Accounts of an organisation's plan are managed by its administrator. */
export const isOrganizationManaged = (me: MeRecord) => me.plan === '2';
