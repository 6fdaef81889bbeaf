import CloseIcon from '@mui/icons-material/Close';
import InsertDriveFileOutlinedIcon from '@mui/icons-material/InsertDriveFileOutlined';
import NoteAddOutlinedIcon from '@mui/icons-material/NoteAddOutlined';
import Backdrop from '@mui/material/Backdrop';
import Button from '@mui/material/Button';
import { useEffect, useRef, useState } from 'react';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { open, type OpenDialogOptions } from '../shell/dialog';
import { extname } from '../shell/path';
import { onDragDropEvent } from '../shell/window';
import { useBasename } from './basenames';

/** What the open dialog answers: one path, or several when its options allow them. */
export type SelectedFile = string | string[];

export interface FileDropZoneProps {
  /** The host's chosen path, "" for none; the zone only shows it. */
  filePath: string;
  /** Shown while no file is chosen. */
  initialMessage: string;
  /** Gets a picked or dropped path, or "" when the user clears the choice. */
  onSelected: (selected: SelectedFile) => void;
  /** Also the extensions a dropped file may have; without filters any file is taken. */
  openDialogOptions?: OpenDialogOptions;
  invalidFileSelectedAlert?: string;
}

const DEFAULT_INVALID_FILE_ALERT = '許可されていないファイル形式です。';

function allowedExtensions(options: OpenDialogOptions | undefined): string[] | null {
  const filters = options?.filters;
  return filters?.length ? filters.flatMap((filter) => filter.extensions) : null;
}

/** Chooses a file through the open dialog or by a drop anywhere onto the window. */
export function FileDropZone(props: FileDropZoneProps) {
  const { filePath, initialMessage, onSelected, openDialogOptions } = props;
  const message = useMessage();
  const [overlay, setOverlay] = useState(false);
  const fileName = useBasename(filePath);

  // The window's listener is registered once; a drop acts on the props of that moment.
  const latest = useRef({ props, message });
  latest.current = { props, message };

  useEffect(() => {
    async function handleDrop(paths: string[]) {
      const [path] = paths;
      if (path === undefined) return;
      const extension = extname(path);
      const { props, message } = latest.current;
      const allowed = allowedExtensions(props.openDialogOptions);
      if (!allowed) {
        extension.catch(() => {});
        props.onSelected(path);
        return;
      }
      const alert = () =>
        message?.setMessage({
          severity: Severity.Error,
          title: props.invalidFileSelectedAlert ?? DEFAULT_INVALID_FILE_ALERT,
        });
      let found: string;
      try {
        found = await extension;
      } catch {
        alert(); // the path has no extension
        return;
      }
      if (allowed.includes(found)) props.onSelected(path);
      else alert();
    }

    const registration = onDragDropEvent((event) => {
      if (event.type === 'drop') void handleDrop(event.paths);
    }).catch(() => null);
    return () => void registration.then((unlisten) => unlisten?.());
  }, []);

  async function pick() {
    setOverlay(true);
    try {
      const answer = await open(openDialogOptions ?? {});
      if (answer !== null) onSelected(answer);
    } catch {
      message?.setMessage({ severity: Severity.Error, title: 'ファイルを開けませんでした。' });
    } finally {
      setOverlay(false);
    }
  }

  const chosen = filePath !== '';
  return (
    <div className="flex w-full flex-1 flex-col">
      {chosen && (
        <div className="flex justify-end">
          <Button
            size="small"
            color="inherit"
            endIcon={<CloseIcon />}
            sx={{ color: 'rgb(55, 65, 81)' }}
            onClick={() => onSelected('')}
          >
            選択解除
          </Button>
        </div>
      )}
      <div
        role={chosen ? undefined : 'button'}
        onClick={chosen ? undefined : pick}
        className={`flex w-full flex-1 flex-col items-center justify-center gap-2 rounded-lg border border-dashed border-[#9CA3AF] p-4 text-[rgb(55,65,81)] ${chosen ? '' : 'cursor-pointer'}`}
      >
        {chosen ? (
          <>
            <InsertDriveFileOutlinedIcon sx={{ fontSize: 48 }} />
            <p className="break-all">{fileName}</p>
          </>
        ) : (
          <>
            <NoteAddOutlinedIcon sx={{ fontSize: 48 }} />
            <p className="text-sm">{initialMessage}</p>
          </>
        )}
      </div>
      <Backdrop open={overlay} onClick={() => setOverlay(false)} sx={{ zIndex: (theme) => theme.zIndex.modal }} />
    </div>
  );
}
