import EditIcon from '@mui/icons-material/Edit';
import InfoOutlinedIcon from '@mui/icons-material/InfoOutlined';
import MoreVertIcon from '@mui/icons-material/MoreVert';
import Alert from '@mui/material/Alert';
import IconButton from '@mui/material/IconButton';
import Menu from '@mui/material/Menu';
import MenuItem from '@mui/material/MenuItem';
import { useState, type ReactNode } from 'react';

// Values keep one line's height when empty, and long addresses or keys wrap instead of overflowing.
const VALUE = 'min-h-8 break-words';

export function PanelHeader({ title, editLabel, onEdit }: { title: string; editLabel: string; onEdit: () => void }) {
  return (
    <div className="flex flex-row items-center gap-1">
      <h2 className={`${VALUE} flex-1 text-lg font-bold`}>{title}</h2>
      <IconButton aria-label={editLabel} onClick={onEdit}>
        <EditIcon />
      </IconButton>
    </div>
  );
}

export function PanelAlert({ children }: { children: ReactNode }) {
  return (
    <Alert severity="error" icon={<InfoOutlinedIcon sx={{ fontSize: 18 }} />}>
      {children}
    </Alert>
  );
}

export function PanelCaption({ children }: { children: ReactNode }) {
  return <div className="text-sm font-bold text-gray-500">{children}</div>;
}

export function PanelValue({ children }: { children: ReactNode }) {
  return <div className={VALUE}>{children}</div>;
}

/** The panel's actions menu: its button, and a menu of one item that closes before it acts. */
export function ActionsMenu({ item, onChoose }: { item: ReactNode; onChoose: () => void }) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  const open = anchor !== null;
  return (
    <>
      <IconButton
        id="basic-button"
        aria-label="メニュー"
        aria-haspopup="true"
        aria-controls={open ? 'basic-menu' : undefined}
        aria-expanded={open ? 'true' : undefined}
        onClick={(event) => setAnchor(event.currentTarget)}
      >
        <MoreVertIcon />
      </IconButton>
      <Menu
        id="basic-menu"
        anchorEl={anchor}
        open={open}
        onClose={() => setAnchor(null)}
        slotProps={{ list: { 'aria-labelledby': 'basic-button' } }}
      >
        <MenuItem
          onClick={() => {
            setAnchor(null);
            onChoose();
          }}
        >
          {item}
        </MenuItem>
      </Menu>
    </>
  );
}
