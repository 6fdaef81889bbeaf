import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { MessageCall } from '../messages/testing';
import { answerPathQueries } from '../shell/testing';
import { installFakes, renderApp, renderWithProviders, restoreAccount, type Fakes } from '../test/app';
import { getDecryptHistory } from '../user/storage';
import { UnlockPage } from './UnlockPage';

const PROMPT = '解錠するファイルを選択するか、ここにドラッグアンドドロップしてください。';
const FAILED = '解錠に失敗しました。';
const UNLOCK = { name: 'ファイルを解錠する' };

let fakes: Fakes;
let uid: string;

beforeEach(() => {
  fakes = installFakes();
  uid = restoreAccount(fakes);
  answerPathQueries(fakes.shell);
  fakes.shell.handle('plugin:window|set_focus', () => null);
});

// Choosing a file suspends the page until its base name is there; under Testing Library a
// suspended render is retried only inside act().
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

async function openPage() {
  const rendered = renderApp({ path: '/decrypt' });
  await screen.findByText(PROMPT);
  await waitFor(() => expect(fakes.shell.listenerCount('drag-drop')).toBe(1));
  return rendered;
}

async function pickThroughDialog(path: string | string[]) {
  fakes.shell.handle('plugin:dialog|open', () => path);
  fireEvent.click(screen.getByText(PROMPT));
  await settle();
}

async function openFileUrl(url: string) {
  await act(async () => fakes.shell.fire('deep-link', url));
  await settle();
}

const unlockButton = () => screen.getByRole('button', UNLOCK) as HTMLButtonElement;
const commands = (cmd: string) => fakes.shell.calls.filter((call) => call.cmd === cmd).map(({ args }) => args);
const error = (title: string, subTitle?: string): MessageCall => [
  'setMessage',
  subTitle === undefined ? { severity: 'error', title } : { severity: 'error', title, subTitle },
];
const loading: MessageCall = ['setLoading', { key: 'decrypt', title: '解錠中' }];
const cleared: MessageCall = ['clearMessage', 'decrypt'];
const succeeded: MessageCall = ['setMessage', { severity: 'success', title: '解錠に成功しました。' }];

describe('unlocking a chosen file', () => {
  const cases = [
    {
      name: 'a picked file',
      choose: () => pickThroughDialog('/d/report.pdf.vqst'),
      shown: 'report.pdf.vqst',
      proposed: '/d/report.pdf',
      target: '/d/report.pdf.vqst',
    },
    {
      name: 'a picked file whose name holds an escape-like "%25"',
      choose: () => pickThroughDialog('/d/50%25 off.vqst'),
      shown: '50%25 off.vqst',
      proposed: '/d/50%25 off',
      target: '/d/50%25 off.vqst',
    },
    {
      name: 'a picked file whose name holds a lone "%"',
      choose: () => pickThroughDialog('/d/a%b.vqst'),
      shown: 'a%b.vqst',
      proposed: '/d/a%b',
      target: '/d/a%b.vqst',
    },
    {
      name: 'a picked file under another extension, proposed unchanged',
      choose: () => pickThroughDialog('/d/REPORT.VQST'),
      shown: 'REPORT.VQST',
      proposed: '/d/REPORT.VQST',
      target: '/d/REPORT.VQST',
    },
    {
      name: 'a dropped file',
      choose: async () => {
        await act(async () => fakes.shell.fire('drag-drop', { paths: ['/d/x%41.vqst', '/d/y.txt'] }));
        await settle();
      },
      shown: 'x%41.vqst',
      proposed: '/d/x%41',
      target: '/d/x%41.vqst',
    },
    {
      name: 'a file: URL, decoded',
      choose: () => openFileUrl('file:///home/me/%E6%96%87%E6%9B%B8 a%2520.pdf.vqst'),
      shown: '%E6%96%87%E6%9B%B8%20a%2520.pdf.vqst',
      proposed: '/home/me/文書 a%20.pdf',
      target: '/home/me/文書 a%20.pdf.vqst',
    },
    {
      name: 'a file: URL of a name with "#", decoded to that name',
      choose: () => openFileUrl('file:///d/a%23b.txt.vqst'),
      shown: 'a%23b.txt.vqst',
      proposed: '/d/a#b.txt',
      target: '/d/a#b.txt.vqst',
    },
  ];

  it.each(cases)('$name', async ({ choose, shown, proposed, target }) => {
    fakes.shell.handle('plugin:dialog|save', () => '/out/report.pdf');
    fakes.shell.handle('decrypt_file', () => null);
    const { messages } = await openPage();
    expect(unlockButton().disabled).toBe(true);

    await choose();
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(unlockButton().disabled).toBe(false);
    fireEvent.click(unlockButton());

    await screen.findByText(PROMPT);
    await waitFor(() => expect(messages).toEqual([loading, succeeded, cleared]));
    expect(commands('plugin:dialog|save')).toEqual([{ options: { defaultPath: proposed } }]);
    expect(commands('decrypt_file')).toEqual([{ uid, targetPath: target, decryptedFilePath: '/out/report.pdf' }]);
    expect(unlockButton().disabled).toBe(true);
    expect(getDecryptHistory()).toEqual([{ filePath: '/out/report.pdf', fileName: 'report.pdf' }]);
    expect(screen.getByText('report.pdf')).toBeTruthy();
  });
});

describe('failures of unlocking', () => {
  const cases = [
    {
      name: 'the save dialog cancelled',
      url: 'file:///d/a.vqst',
      save: () => null,
      decrypt: () => null,
      messages: [loading, error(FAILED, 'ファイルが指定されていません'), cleared],
      unlocked: false,
    },
    {
      name: 'a back-end failure, whose text is not shown',
      url: 'file:///d/a.vqst',
      save: () => '/out/a',
      decrypt: () => {
        throw 'failed to unlock item.';
      },
      messages: [loading, error(FAILED), cleared],
      unlocked: true,
    },
    {
      name: 'a file: URL path that cannot be decoded',
      url: 'file:///d/100%.vqst',
      save: () => '/out/a',
      decrypt: () => null,
      messages: [loading, error(FAILED, 'URI malformed'), cleared],
      unlocked: false,
    },
    {
      name: 'a file: URL path with an escaped slash',
      url: 'file:///d/a%2Fb.vqst',
      save: () => '/out/a',
      decrypt: () => null,
      messages: [loading, error(FAILED, 'ファイル名に「/」やNUL文字を含めることはできません'), cleared],
      unlocked: false,
    },
  ];

  it.each(cases)('$name keeps the file chosen', async ({ url, save, decrypt, messages: expected, unlocked }) => {
    fakes.shell.handle('plugin:dialog|save', save);
    fakes.shell.handle('decrypt_file', decrypt);
    const { messages } = await openPage();
    await openFileUrl(url);
    fireEvent.click(unlockButton());

    await waitFor(() => expect(messages).toEqual(expected));
    expect(commands('decrypt_file')).toHaveLength(unlocked ? 1 : 0);
    expect(unlockButton().disabled).toBe(false);
    expect(getDecryptHistory()).toEqual([]);
  });

  it('refuses without a signed-in user, before any dialog', async () => {
    fakes = installFakes();
    answerPathQueries(fakes.shell);
    const { messages } = renderWithProviders(<UnlockPage />);
    await pickThroughDialog('/d/a.vqst');
    fireEvent.click(await screen.findByRole('button', UNLOCK));
    await waitFor(() => expect(messages).toEqual([error(FAILED, 'ユーザーが指定されていません'), cleared]));
    expect(commands('plugin:dialog|save')).toEqual([]);
  });
});

describe('choosing a file', () => {
  it('refuses several paths from the dialog', async () => {
    const { messages } = await openPage();
    await pickThroughDialog(['/d/b.vqst', '/d/c.vqst']);
    expect(screen.getByText(PROMPT)).toBeTruthy();
    expect(messages).toEqual([
      error('ファイルを開けませんでした。', '同時に複数のファイルを解錠することはできません。'),
    ]);
  });

  it('refuses a dropped file that is not a locked one', async () => {
    const { messages } = await openPage();
    await act(async () => fakes.shell.fire('drag-drop', { paths: ['/d/a.VQST'] }));
    await waitFor(() => expect(messages).toEqual([error('施錠済みファイル（VQST形式）を選択してください。')]));
    expect(screen.getByText(PROMPT)).toBeTruthy();
  });

  it('takes a file: URL that arrives while the page is shown, in place of the choice', async () => {
    await openPage();
    await pickThroughDialog('/d/a.vqst');
    await openFileUrl('file:///e/b.vqst');
    expect(screen.getByText('b.vqst')).toBeTruthy();
    expect(commands('plugin:window|set_focus').length).toBeGreaterThan(0);
  });

  it('clears the choice with 選択解除', async () => {
    await openPage();
    await pickThroughDialog('/d/a.vqst');
    fireEvent.click(screen.getByRole('button', { name: '選択解除' }));
    expect(await screen.findByText(PROMPT)).toBeTruthy();
    expect(unlockButton().disabled).toBe(true);
  });
});

describe('FileOpenHandler', () => {
  it('opens the unlock page with a file: URL from any page, after raising the window', async () => {
    renderApp({ path: '/help' });
    await screen.findByText('操作ヘルプ');
    await openFileUrl('file:///home/me/a%20b.vqst');
    expect(await screen.findByText('a%20b.vqst')).toBeTruthy();
    expect(screen.getByRole('button', UNLOCK)).toBeTruthy();
    // Each of the page's link handlers raises the window.
    const windowCommands = fakes.shell.calls.map(({ cmd }) => cmd).filter((cmd) => cmd.startsWith('plugin:window'));
    expect(new Set(windowCommands)).toEqual(new Set(['plugin:window|set_focus']));
  });

  it.each([
    ['a plain path', '/home/me/a.vqst'],
    ['a Windows path', 'C:\\docs\\a.vqst'],
    ['a link of the program that no handler takes', 'velquist:/route/elsewhere?id=1'],
  ])('only raises the window for %s', async (_name, value) => {
    renderApp({ path: '/help' });
    await screen.findByText('操作ヘルプ');
    await openFileUrl(value);
    expect(screen.getByText('操作ヘルプ')).toBeTruthy();
    expect(commands('plugin:window|set_focus').length).toBeGreaterThan(0);
  });
});

describe('the unlock history', () => {
  const entries = [
    { filePath: '/out/new.txt', fileName: 'new.txt' },
    { filePath: '/gone/old.txt', fileName: 'old.txt' },
  ];

  beforeEach(() => localStorage.setItem('decryptHistory', JSON.stringify(entries)));

  it('shows a file in the file manager, and says so when it has gone', async () => {
    fakes.shell.handle('show_in_file_manager', ({ targetPath }) => {
      if (targetPath === '/gone/old.txt') throw 'No such file or directory (os error 2)';
      return null;
    });
    const { messages } = await openPage();
    fireEvent.click(screen.getByText('new.txt'));
    fireEvent.click(screen.getByText('old.txt'));
    await waitFor(() => expect(commands('show_in_file_manager')).toHaveLength(2));
    await waitFor(() => expect(messages).toEqual([error('フォルダを開けません。移動・削除されていませんか？')]));
    expect(getDecryptHistory()).toEqual(entries);
  });

  it('removes entries without asking, down to the empty line', async () => {
    await openPage();
    for (const name of ['old.txt', 'new.txt']) {
      const buttons = screen.getAllByRole('button', { name: '履歴から削除' });
      fireEvent.click(buttons[entries.findIndex((entry) => entry.fileName === name)] ?? buttons[0]);
    }
    expect(await screen.findByText('履歴はありません。')).toBeTruthy();
    expect(getDecryptHistory()).toEqual([]);
  });
});
