import { describe, expect, it } from 'vitest';
import { isValidEmail, isValidPassword } from './validation';

describe('isValidEmail', () => {
  it.each([
    ['a plain address', 'user@example.com', true],
    ['a display name with the address in angle brackets', 'Taro <taro@example.com>', true],
    ['a quoted display name', '"Taro Yamada" <taro@example.com>', true],
    ['a domain without a dot', 'user@localhost', true],
    ['UTF-8 in local part and domain', 'ユーザー@例え.jp', true],
    ['an unquoted dot in a display name (obsolete syntax)', 'Joe Q. Public <john.q.public@example.com>', true],
    ['spaces around dots of the local part (obsolete syntax)', 'john . doe@example.com', true],
    ['the empty text', '', false],
    ['two addresses', 'a@example.com, b@example.com', false],
    ['a group', 'Friends: a@example.com;', false],
    ['a trailing comma: the whole text must be one address', 'user@example.com,', false],
    ['no domain', 'user@', false],
    ['no local part', '@example.com', false],
    ['no at sign', 'user', false],
    ['two at signs', 'user@@example.com', false],
  ])('%s: %j is %s', (_case, text, valid) => {
    expect(isValidEmail(text)).toBe(valid);
  });
});

describe('isValidPassword', () => {
  it.each([
    ['7 characters', 'abcdefg', false],
    ['8 characters', 'abcdefgh', true],
    ['8 spaces', '        ', true],
    ['4 characters beyond the BMP count as 8', '😀😀😀😀', true],
    ['3 characters beyond the BMP and one more count as 7', '😀😀😀a', false],
    ['the empty text', '', false],
  ])('%s', (_case, text, valid) => {
    expect(isValidPassword(text)).toBe(valid);
  });
});
