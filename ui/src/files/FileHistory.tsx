import HighlightOffIcon from '@mui/icons-material/HighlightOff';
import IconButton from '@mui/material/IconButton';
import List from '@mui/material/List';
import ListItem from '@mui/material/ListItem';
import ListItemButton from '@mui/material/ListItemButton';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { showInFileManager } from '../commands/commands';

interface HistoryEntry {
  filePath: string;
  fileName: string;
  /** Shown small above the file name. */
  label?: string;
}

interface FileHistoryProps<T extends HistoryEntry> {
  entries: readonly T[];
  emptyText: string;
  onRemove: (entry: T) => void;
}

/** Files the page wrote, newest first: a click shows one in the file manager. */
export function FileHistory<T extends HistoryEntry>({ entries, emptyText, onRemove }: FileHistoryProps<T>) {
  const message = useMessage();

  async function reveal(entry: T) {
    try {
      await showInFileManager({ targetPath: entry.filePath });
    } catch {
      message?.setMessage({ severity: Severity.Error, title: 'フォルダを開けません。移動・削除されていませんか？' });
    }
  }

  if (entries.length === 0) return <p className="text-sm text-[#4B5563]">{emptyText}</p>;
  return (
    <List dense disablePadding>
      {entries.map((entry, index) => (
        // Two entries may share a path (the same file locked twice).
        <ListItem
          key={index}
          disablePadding
          className="group"
          secondaryAction={
            <IconButton
              edge="end"
              size="small"
              aria-label="履歴から削除"
              className="invisible group-hover:visible"
              sx={{ color: '#9CA3AF' }}
              onClick={() => onRemove(entry)}
            >
              <HighlightOffIcon fontSize="small" />
            </IconButton>
          }
        >
          <ListItemButton
            onClick={() => reveal(entry)}
            sx={{ borderRadius: '0.375rem', '&:hover': { backgroundColor: '#CBD5E1' } }}
          >
            <div className="flex min-w-0 flex-col text-[rgb(55,65,81)]">
              {entry.label !== undefined && <span className="text-xs">{entry.label}</span>}
              <span className="text-sm break-all">{entry.fileName}</span>
            </div>
          </ListItemButton>
        </ListItem>
      ))}
    </List>
  );
}
