import KeyboardArrowDownIcon from '@mui/icons-material/KeyboardArrowDown';
import RefreshIcon from '@mui/icons-material/Refresh';
import Backdrop from '@mui/material/Backdrop';
import Button from '@mui/material/Button';
import Chip from '@mui/material/Chip';
import IconButton from '@mui/material/IconButton';
import Skeleton from '@mui/material/Skeleton';
import { useState, type ReactNode } from 'react';
import type { OriginalKeyAddress, SharedKeyAddress } from '../cloud/callables';
import { isKeyAddressValid } from '../directory/isKeyAddressValid';
import { NOTHING_SELECTED, type EntryList, type SelectedKad } from './recipients';

export interface RecipientSelectorProps {
  selectedKad: SelectedKad;
  originalKeyAddresses: EntryList<OriginalKeyAddress>;
  keyAddresses: EntryList<SharedKeyAddress>;
  selectHandler: (selected: SelectedKad) => void;
  reloadHandler: () => void;
}

function PlaceholderRow() {
  return (
    <div className="flex flex-col gap-1 px-4 py-2" data-testid="recipient-placeholder">
      <Skeleton variant="rounded" height={16} width="60%" />
      <Skeleton variant="rounded" height={12} width="80%" />
    </div>
  );
}

function Badge({ children, className }: { children: ReactNode; className: string }) {
  return <span className={`shrink-0 rounded px-2 py-0.5 text-xs ${className}`}>{children}</span>;
}

function EntryRow({
  name,
  email,
  badge,
  className = '',
  onClick,
}: {
  name: string;
  email: string | null;
  badge?: ReactNode;
  className?: string;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      onClick={onClick}
      className={`flex w-full flex-row items-center gap-2 px-4 py-2 text-left text-[rgb(55,65,81)] ${className}`}
    >
      <span className="flex min-w-0 flex-1 flex-col">
        <span className="break-words">{name}</span>
        <span className="text-xs break-words text-[#9CA3AF]">{email}</span>
      </span>
      {badge}
    </button>
  );
}

/** The entries of a list once it is ready; one placeholder row while it loads, reloads or failed. */
function Group<T>({ list, row }: { list: EntryList<T>; row: (entry: T) => ReactNode }) {
  if (list.state !== 'ready' || !list.entries) return <PlaceholderRow />;
  return <>{Object.values(list.entries).map(row)}</>;
}

/** The recipient dropdown: the own entries first, then other people's, in the service's order. */
export function RecipientSelector({
  selectedKad,
  originalKeyAddresses,
  keyAddresses,
  selectHandler,
  reloadHandler,
}: RecipientSelectorProps) {
  const [open, setOpen] = useState(false);
  const chosen = selectedKad.oKad?.label ?? selectedKad.kad?.displayName;
  const select = (selected: SelectedKad) => {
    setOpen(false);
    selectHandler(selected);
  };

  if (chosen !== undefined)
    return (
      <div>
        <Chip variant="outlined" label={chosen} onDelete={() => selectHandler(NOTHING_SELECTED)} />
      </div>
    );

  return (
    <div className="relative">
      <div className="flex flex-row items-center gap-1">
        <Button
          color="inherit"
          endIcon={<KeyboardArrowDownIcon />}
          sx={{ color: 'rgb(55, 65, 81)' }}
          aria-expanded={open}
          onClick={() => setOpen((shown) => !shown)}
        >
          受取人を選択してください。
        </Button>
        <IconButton aria-label="再読み込み" onClick={reloadHandler}>
          <RefreshIcon />
        </IconButton>
      </div>
      <Backdrop open={open} onClick={() => setOpen(false)} sx={{ zIndex: (theme) => theme.zIndex.modal }} />
      {open && (
        <div
          role="listbox"
          aria-label="受取人"
          className="absolute z-[1301] max-h-[95vh] min-w-48 overflow-y-auto rounded-lg bg-white py-1 shadow-lg"
        >
          <Group
            list={originalKeyAddresses}
            row={(oKad) => (
              <EntryRow
                key={oKad.id}
                name={oKad.label}
                email={oKad.email}
                badge={<Badge className="bg-gray-200 text-[rgb(55,65,81)]">自分</Badge>}
                className="hover:bg-gray-100"
                onClick={() => select({ oKad, kad: null })}
              />
            )}
          />
          <Group
            list={keyAddresses}
            row={(kad) => (
              <EntryRow
                key={kad.sharedKeyAddressId}
                name={kad.displayName}
                email={kad.email}
                badge={isKeyAddressValid(kad) ? undefined : <Badge className="bg-slate-500 text-white">無効</Badge>}
                className="bg-[#F3F4F6] hover:bg-gray-200"
                onClick={() => select({ oKad: null, kad })}
              />
            )}
          />
        </div>
      )}
    </div>
  );
}
