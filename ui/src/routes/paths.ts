import { cloudSettings } from '../cloud/settings';

/** The routes of the main frame. */
export const PagePath = {
  encrypt: '/',
  decrypt: '/decrypt',
  userInfo: '/user',
  help: '/help',
} as const;
export type PagePath = (typeof PagePath)[keyof typeof PagePath];

/** Outside pages, opened in the default browser. */
export const ExternalUrls = {
  help: `${cloudSettings.siteUrl}/help`,
  inquiry: cloudSettings.inquiryUrl,
  tos: `${cloudSettings.siteUrl}/tos`,
  privacy: `${cloudSettings.siteUrl}/privacy`,
  company: `${cloudSettings.corporateSiteUrl}/company/about`,
} as const;
