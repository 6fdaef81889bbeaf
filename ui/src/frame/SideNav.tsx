import HelpOutlinedIcon from '@mui/icons-material/HelpOutlined';
import LockIcon from '@mui/icons-material/Lock';
import LockOpenIcon from '@mui/icons-material/LockOpen';
import SettingsIcon from '@mui/icons-material/Settings';
import Popover from '@mui/material/Popover';
import type SvgIcon from '@mui/material/SvgIcon';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { Link, useLocation } from 'react-router';
import { PagePath } from '../routes/paths';

interface SideNavItemProps {
  icon: typeof SvgIcon;
  text: string;
  path: PagePath;
}

export function SideNavItem({ icon: Icon, text, path }: SideNavItemProps) {
  const active = useLocation().pathname === path;
  const [anchor, setAnchor] = useState<Element | null>(null);
  return (
    <>
      <Link to={path} aria-label={text} aria-current={active ? 'page' : undefined}>
        <div className="p-2">
          <Icon
            aria-owns={anchor ? 'mouse-over-popover' : undefined}
            aria-haspopup="true"
            onMouseEnter={(event) => setAnchor(event.currentTarget)}
            onMouseLeave={() => setAnchor(null)}
            sx={{
              width: '2rem',
              height: '2rem',
              p: '0.25rem',
              borderRadius: active ? '0.375rem' : undefined,
              color: active ? '#000000' : '#171923',
              backgroundColor: active ? '#CBD5E1' : undefined,
            }}
          />
        </div>
      </Link>
      <Popover
        id="mouse-over-popover"
        sx={{ pointerEvents: 'none' }}
        open={anchor !== null}
        anchorEl={anchor}
        anchorOrigin={{ vertical: 'center', horizontal: 'right' }}
        transformOrigin={{ vertical: 'center', horizontal: 'left' }}
        onClose={() => setAnchor(null)}
        disableRestoreFocus
      >
        <Typography variant="caption" component="p" sx={{ p: 1 }}>
          {text}
        </Typography>
      </Popover>
    </>
  );
}

export function SideNav() {
  return (
    <nav className="flex flex-col justify-between bg-[#E2E8F0]">
      <div className="flex flex-col items-start gap-2">
        <SideNavItem icon={LockIcon} text="施錠" path={PagePath.encrypt} />
        <SideNavItem icon={LockOpenIcon} text="解錠" path={PagePath.decrypt} />
      </div>
      <div className="flex flex-col items-start gap-2">
        <SideNavItem icon={SettingsIcon} text="設定" path={PagePath.userInfo} />
        <SideNavItem icon={HelpOutlinedIcon} text="ヘルプ" path={PagePath.help} />
      </div>
    </nav>
  );
}
