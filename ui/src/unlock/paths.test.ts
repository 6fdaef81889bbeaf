import { describe, expect, it } from 'vitest';
import { addLockedExtension, removeLockedExtension } from '../files/lockedExtension';
import { nativePathOf } from './chosenFile';
import { fileUrlPath } from './fileUrlPath';

// A file name as a file manager or the program's second start puts it into a URL: every byte
// outside the unreserved characters escaped.
const escapedUrlOf = (name: string) => `file:///d/${encodeURIComponent(name)}`;

describe('the path decoding of a file: URL', () => {
  it.each([
    ['no escape', 'a.vqst'],
    ['a space', 'a b.vqst'],
    ...[...'#?;&=+$,:@'].map((c) => [`"${c}"`, `a${c}b.txt.vqst`]),
    ['a Japanese name', '受取 ファイル.vqst'],
    ['a literal "%41"', '%41.vqst'],
    ['a stray "%"', '100%.vqst'],
    ['an escape-like "%2F"', '%2F.vqst'],
  ])('gives the file that the URL names: %s', (_name, fileName) => {
    const path = fileUrlPath(escapedUrlOf(fileName));
    expect(path).not.toBeNull();
    expect(nativePathOf({ path: path!, fromFileUrl: true })).toBe(`/d/${fileName}`);
  });

  it.each([
    ['a character of several bytes', '/d/%E3%81%82%C3%BC.vqst', '/d/あü.vqst'],
    ['lower-case hexadecimal digits', '/d/%c3%bc', '/d/ü'],
    ['an escaped percent sign', '/d/50%25%20off', '/d/50% off'],
    ['reserved characters that a URL path may hold as they are', "/d/;&=+$,:@!'()*.vqst", "/d/;&=+$,:@!'()*.vqst"],
    ['the escapes of reserved characters', '/d/%3B%3F%3A%40%26%3D%2B%24%2C%23', '/d/;?:@&=+$,#'],
  ])('%s', (_name, path, decoded) => {
    expect(nativePathOf({ path, fromFileUrl: true })).toBe(decoded);
  });

  it.each([
    ['a lone "%"', '/d/50%.vqst'],
    ['"%" before one hexadecimal digit', '/d/%4'],
    ['"%" before non-hexadecimal characters', '/d/a%zz'],
    ['a cut-off UTF-8 sequence', '/d/%E3%81.vqst'],
    ['a byte that starts no UTF-8 character', '/d/%FF.vqst'],
    ['an encoded surrogate', '/d/%ED%A0%80'],
    ['an escaped slash', '/d/a%2Fb.vqst'],
    ['an escaped slash in lower case', '/d/..%2f..%2fetc%2fpasswd'],
    ['an escaped NUL', '/d/a.vqst%00.txt'],
  ])('fails on %s', (_name, path) => {
    expect(() => nativePathOf({ path, fromFileUrl: true })).toThrow(URIError);
  });

  it.each(['/d/50%25 off.vqst', '/d/a%b.vqst', '/d/100%.vqst', '/d/%E3%81', '/d/a%23b.vqst'])(
    'leaves %s from the dialog or a drop as it is',
    (path) => {
      expect(nativePathOf({ path, fromFileUrl: false })).toBe(path);
    },
  );
});

describe('fileUrlPath', () => {
  it.each([
    [
      'escapes spaces and letters outside ASCII',
      'file:///home/me/a b/Ünïcode 文書.vqst',
      '/home/me/a%20b/%C3%9Cn%C3%AFcode%20%E6%96%87%E6%9B%B8.vqst',
    ],
    ['keeps the escapes it was given', 'file:///home/me/a%20b%25.vqst', '/home/me/a%20b%25.vqst'],
    ['keeps a "%" that begins no escape', 'file:///d/100%.vqst', '/d/100%.vqst'],
    ['drops host, query and fragment', 'file://server/share/x.vqst?a=1#top', '/share/x.vqst'],
    ['resolves dot segments', 'file:///a/./b/../c.vqst', '/a/c.vqst'],
    ['reads backslashes as slashes', 'file:///a\\b\\c.vqst', '/a/b/c.vqst'],
    ['takes the scheme in any case', 'FILE:///a.vqst', '/a.vqst'],
    ['keeps the slash before a drive letter', 'file:///C:/docs/a.vqst', '/C:/docs/a.vqst'],
  ])('%s', (_name, url, path) => {
    expect(fileUrlPath(url)).toBe(path);
  });

  it.each([
    ['a plain path', '/home/me/a.vqst'],
    ['a Windows path', 'C:\\docs\\a.vqst'],
    ['a link of the program', 'velquist:/route/activateLink?id=1'],
    ['a web address', 'https://example.com/a.vqst'],
    ['the empty text', ''],
  ])('ignores %s', (_name, value) => {
    expect(fileUrlPath(value)).toBeNull();
  });
});

describe('the locked extension', () => {
  it.each([
    ['/d/report.pdf', '/d/report.pdf.vqst'],
    ['/d/report.pdf.vqst', '/d/report.pdf.vqst.vqst'],
  ])('adds it to %s', (path, proposed) => {
    expect(addLockedExtension(path)).toBe(proposed);
  });

  it.each([
    ['/d/report.pdf.vqst', '/d/report.pdf'],
    ['/d/report.pdf', '/d/report.pdf'],
    ['/d/REPORT.VQST', '/d/REPORT.VQST'],
    ['/d/a.vqst.bak', '/d/a.vqst.bak'],
    ['/d/a.vqst.vqst', '/d/a.vqst'],
  ])('removes it from %s', (path, proposed) => {
    expect(removeLockedExtension(path)).toBe(proposed);
  });
});
