/** What a link handler shows when a link arrives while nobody is signed in. */
export const SIGN_IN_FIRST = 'ログインするかアカウントを作成してください';
