import { describe, expect, it } from 'vitest';
import { cloudSettings, parseCloudSettings } from './settings';

const valid = {
  apiKey: 'k',
  authDomain: 'd',
  projectId: 'velquist-prod',
  storageBucket: 'b',
  messagingSenderId: 'm',
  appId: 'a',
  measurementId: 'G-1',
  functionsRegion: 'asia-northeast1',
  siteUrl: 'https://velquist.example/',
  corporateSiteUrl: 'https://corp.example',
  inquiryUrl: 'https://forms.example/x',
  emulators: null,
};

describe('cloud settings', () => {
  it('builds by default for the local stand-in', () => {
    expect(cloudSettings).toMatchObject({
      projectId: 'demo-velquist',
      functionsRegion: 'asia-northeast1',
      emulators: { authUrl: 'http://127.0.0.1:9099', functionsHost: '127.0.0.1', functionsPort: 5001 },
    });
  });

  it('takes a production file without emulators and drops a trailing slash of the site', () => {
    expect(parseCloudSettings(valid)).toEqual({ ...valid, siteUrl: 'https://velquist.example' });
    expect(parseCloudSettings({ ...valid, measurementId: undefined, emulators: undefined })).toMatchObject({
      measurementId: null,
      emulators: null,
    });
  });

  it.each([
    ['not an object', []],
    ['a missing project id', { ...valid, projectId: undefined }],
    ['an empty site', { ...valid, siteUrl: '' }],
    ['a number for a text', { ...valid, appId: 1 }],
    ['a measurement id that is no text', { ...valid, measurementId: 3 }],
    ['emulators without a port', { ...valid, emulators: { authUrl: 'http://x', functionsHost: 'h' } }],
  ])('refuses %s', (_case, raw) => {
    expect(() => parseCloudSettings(raw)).toThrow(/cloud settings/);
  });
});
