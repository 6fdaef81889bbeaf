import selected from '@cloud-settings';

export interface EmulatorSettings {
  authUrl: string;
  functionsHost: string;
  functionsPort: number;
}

export interface CloudSettings {
  apiKey: string;
  authDomain: string;
  projectId: string;
  storageBucket: string;
  messagingSenderId: string;
  appId: string;
  measurementId: string | null;
  functionsRegion: string;
  siteUrl: string;
  corporateSiteUrl: string;
  inquiryUrl: string;
  emulators: EmulatorSettings | null;
}

const TEXT_MEMBERS = [
  'apiKey',
  'authDomain',
  'projectId',
  'storageBucket',
  'messagingSenderId',
  'appId',
  'functionsRegion',
  'siteUrl',
  'corporateSiteUrl',
  'inquiryUrl',
] as const;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function parseEmulators(value: unknown): EmulatorSettings | null {
  if (value === null || value === undefined) return null;
  if (
    !isRecord(value) ||
    typeof value.authUrl !== 'string' ||
    typeof value.functionsHost !== 'string' ||
    typeof value.functionsPort !== 'number'
  )
    throw new Error('cloud settings: "emulators" needs authUrl, functionsHost and functionsPort');
  return { authUrl: value.authUrl, functionsHost: value.functionsHost, functionsPort: value.functionsPort };
}

/** Checks a settings file's shape, so a wrong file fails the page's start and not a later sign-in. */
export function parseCloudSettings(raw: unknown): CloudSettings {
  if (!isRecord(raw)) throw new Error('cloud settings: not a JSON object');
  for (const member of TEXT_MEMBERS)
    if (typeof raw[member] !== 'string' || raw[member] === '')
      throw new Error(`cloud settings: "${member}" must be a non-empty text`);
  const measurementId = raw.measurementId ?? null;
  if (measurementId !== null && typeof measurementId !== 'string')
    throw new Error('cloud settings: "measurementId" must be a text or null');
  const text = (member: (typeof TEXT_MEMBERS)[number]) => raw[member] as string;
  return {
    apiKey: text('apiKey'),
    authDomain: text('authDomain'),
    projectId: text('projectId'),
    storageBucket: text('storageBucket'),
    messagingSenderId: text('messagingSenderId'),
    appId: text('appId'),
    measurementId,
    functionsRegion: text('functionsRegion'),
    siteUrl: text('siteUrl').replace(/\/+$/, ''),
    corporateSiteUrl: text('corporateSiteUrl').replace(/\/+$/, ''),
    inquiryUrl: text('inquiryUrl'),
    emulators: parseEmulators(raw.emulators),
  };
}

/** The settings file chosen when the page was built (see cloud-settings/README.md). */
export const cloudSettings: CloudSettings = parseCloudSettings(selected);
