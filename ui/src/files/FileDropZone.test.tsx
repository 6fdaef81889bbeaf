import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Suspense } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createRecordingStore, RecordingMessageProvider, type MessageCall } from '../messages/testing';
import type { OpenDialogOptions } from '../shell/dialog';
import { answerPathQueries, installFakeTransport, type FakeTransport } from '../shell/testing';
import { BasenameScope } from './basenames';
import { FileDropZone, type FileDropZoneProps } from './FileDropZone';

const PROMPT = 'ファイルを選択してください。';
const VQST_ONLY: OpenDialogOptions = { filters: [{ name: 'VQSTファイル', extensions: ['vqst'] }] };

let fake: FakeTransport;

beforeEach(() => {
  fake = installFakeTransport();
  answerPathQueries(fake);
});

afterEach(() => fake.uninstall());

// A suspended render is retried only inside act() under Testing Library.
async function renderZone(props: Partial<FileDropZoneProps> = {}) {
  const store = createRecordingStore();
  const onSelected = vi.fn();
  const zone = (filePath: string) => (
    <RecordingMessageProvider store={store}>
      <BasenameScope>
        <Suspense fallback={<p>loading</p>}>
          <FileDropZone initialMessage={PROMPT} onSelected={onSelected} {...props} filePath={filePath} />
        </Suspense>
      </BasenameScope>
    </RecordingMessageProvider>
  );
  const result = await act(async () => render(zone(props.filePath ?? '')));
  const choose = (path: string) => act(async () => result.rerender(zone(path)));
  return { ...result, onSelected, messages: store.calls, choose };
}

async function drop(...paths: string[]) {
  await waitFor(() => expect(fake.listenerCount('drag-drop')).toBe(1));
  await act(async () => fake.fire('drag-drop', { paths, position: { x: 1, y: 1 } }));
}

const alert = (title: string): MessageCall => ['setMessage', { severity: 'error', title }];

describe('FileDropZone drop rule', () => {
  const cases: {
    name: string;
    props?: Partial<FileDropZoneProps>;
    paths: string[];
    offered: string | null;
    alertTitle?: string;
  }[] = [
    { name: 'takes only the first of several files', paths: ['/d/a.txt', '/d/b.vqst', '/d/c'], offered: '/d/a.txt' },
    { name: 'takes a folder without filters', paths: ['/home/me/folder'], offered: '/home/me/folder' },
    {
      name: 'takes a file of a filter',
      props: { openDialogOptions: VQST_ONLY },
      paths: ['/d/a.pdf.vqst'],
      offered: '/d/a.pdf.vqst',
    },
    {
      name: 'tests the extension case-sensitively',
      props: { openDialogOptions: VQST_ONLY, invalidFileSelectedAlert: 'VQSTだけ' },
      paths: ['/d/A.VQST'],
      offered: null,
      alertTitle: 'VQSTだけ',
    },
    {
      name: 'refuses another extension',
      props: { openDialogOptions: VQST_ONLY, invalidFileSelectedAlert: 'VQSTだけ' },
      paths: ['/d/a.txt', '/d/b.vqst'],
      offered: null,
      alertTitle: 'VQSTだけ',
    },
    {
      name: 'refuses a file without extension, with the default alert',
      props: { openDialogOptions: VQST_ONLY },
      paths: ['/d/vqst'],
      offered: null,
      alertTitle: '許可されていないファイル形式です。',
    },
    {
      name: 'gathers the extensions of every filter',
      props: { openDialogOptions: { filters: [{ name: 'a', extensions: ['txt'] }, VQST_ONLY.filters![0]] } },
      paths: ['/d/b.vqst'],
      offered: '/d/b.vqst',
    },
    {
      name: 'takes a drop while a file is chosen',
      props: { filePath: '/d/old.txt' },
      paths: ['/d/new.txt'],
      offered: '/d/new.txt',
    },
  ];

  it.each(cases)('$name', async ({ props, paths, offered, alertTitle }) => {
    const { onSelected, messages } = await renderZone(props);
    await drop(...paths);
    await waitFor(() => expect(fake.calls.some(({ cmd }) => cmd === 'plugin:path|extname')).toBe(true));
    if (offered === null) {
      await waitFor(() => expect(messages).toEqual([alert(alertTitle!)]));
      expect(onSelected).not.toHaveBeenCalled();
    } else {
      await waitFor(() => expect(onSelected).toHaveBeenCalledWith(offered));
      expect(onSelected).toHaveBeenCalledTimes(1);
      expect(messages).toEqual([]);
    }
    expect(fake.calls.filter(({ cmd }) => cmd === 'plugin:path|extname')).toEqual([
      { cmd: 'plugin:path|extname', args: { path: paths[0] } },
    ]);
  });

  it('does not wait for the extension without filters', async () => {
    fake.handle('plugin:path|extname', () => new Promise(() => {}));
    const { onSelected } = await renderZone();
    await drop('/d/a.txt');
    expect(onSelected).toHaveBeenCalledWith('/d/a.txt');
  });

  it('ignores entering, moving over and leaving', async () => {
    const { onSelected, container } = await renderZone();
    const before = container.innerHTML;
    await drop();
    await act(async () => {
      fake.fire('drag-enter', { paths: ['/d/a.txt'], position: { x: 1, y: 1 } });
      fake.fire('drag-over', { position: { x: 2, y: 2 } });
      fake.fire('drag-leave');
    });
    expect(onSelected).not.toHaveBeenCalled();
    expect(container.innerHTML).toBe(before);
  });

  it('stops listening when it is removed', async () => {
    const { unmount } = await renderZone();
    await waitFor(() => expect(fake.listenerCount('drag-drop')).toBe(1));
    unmount();
    await waitFor(() => expect(fake.listenerCount('drag-drop')).toBe(0));
    expect(fake.listenerCount('drag-enter')).toBe(0);
  });
});

describe('FileDropZone picking', () => {
  it('opens the dialog with the options and offers its answer, as it is', async () => {
    fake.handle('plugin:dialog|open', () => ['/d/a.vqst', '/d/b.vqst']);
    const { onSelected } = await renderZone({ openDialogOptions: VQST_ONLY });
    fireEvent.click(screen.getByText(PROMPT));
    await waitFor(() => expect(onSelected).toHaveBeenCalledWith(['/d/a.vqst', '/d/b.vqst']));
    expect(fake.calls).toContainEqual({ cmd: 'plugin:dialog|open', args: { options: VQST_ONLY } });
  });

  it('does not test the extension of a picked file', async () => {
    fake.handle('plugin:dialog|open', () => '/d/report.pdf');
    const { onSelected, messages } = await renderZone({ openDialogOptions: VQST_ONLY });
    fireEvent.click(screen.getByText(PROMPT));
    await waitFor(() => expect(onSelected).toHaveBeenCalledWith('/d/report.pdf'));
    expect(messages).toEqual([]);
  });

  it('shows the overlay while the dialog is open and removes it after a cancel, silently', async () => {
    let answer: (path: string | null) => void = () => {};
    fake.handle('plugin:dialog|open', () => new Promise((resolve) => (answer = resolve)));
    const { onSelected, messages } = await renderZone();
    fireEvent.click(screen.getByText(PROMPT));
    const overlay = document.querySelector('.MuiBackdrop-root')!;
    const shown = () => (overlay as HTMLElement).style.visibility !== 'hidden';
    await waitFor(() => expect(shown()).toBe(true));
    await act(async () => answer(null));
    await waitFor(() => expect(shown()).toBe(false));
    expect(onSelected).not.toHaveBeenCalled();
    expect(messages).toEqual([]);
  });

  it('reports a failed dialog request', async () => {
    fake.handle('plugin:dialog|open', () => {
      throw 'no display';
    });
    const { onSelected, messages } = await renderZone();
    fireEvent.click(screen.getByText(PROMPT));
    await waitFor(() => expect(messages).toEqual([alert('ファイルを開けませんでした。')]));
    expect(onSelected).not.toHaveBeenCalled();
  });
});

describe('FileDropZone with a file chosen', () => {
  it('shows the base name, opens no dialog on a click, and clears with 選択解除', async () => {
    const { onSelected, choose } = await renderZone({ filePath: '/d/50%25 off.vqst' });
    fireEvent.click(await screen.findByText('50%25 off.vqst'));
    expect(fake.calls.some(({ cmd }) => cmd === 'plugin:dialog|open')).toBe(false);

    fireEvent.click(screen.getByRole('button', { name: '選択解除' }));
    expect(onSelected).toHaveBeenCalledWith('');
    await choose('');
    expect(await screen.findByText(PROMPT)).toBeTruthy();
    expect(screen.queryByRole('button', { name: '選択解除' })).toBeNull();
  });

  it('asks the shell anew on every change of path, also back to an earlier one, and never for ""', async () => {
    const { choose } = await renderZone();
    for (const [path, name] of [
      ['/a/one.txt', 'one.txt'],
      // The same path again is no change.
      ['/a/one.txt', 'one.txt'],
      ['/b/two.txt', 'two.txt'],
      ['/a/one.txt', 'one.txt'],
      ['', PROMPT],
      ['/a/one.txt', 'one.txt'],
    ]) {
      await choose(path);
      await screen.findByText(name);
    }
    expect(fake.calls.filter(({ cmd }) => cmd === 'plugin:path|basename').map(({ args }) => args.path)).toEqual([
      '/a/one.txt',
      '/b/two.txt',
      '/a/one.txt',
      '/a/one.txt',
    ]);
  });
});
