// Served from the build's root (public/), not bundled, so the native asset table has a fixed path.
export const LOGO_URL = '/velquist_logoTex_jpt-ligh_0.5k.png';
