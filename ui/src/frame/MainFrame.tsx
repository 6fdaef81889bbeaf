import CssBaseline from '@mui/material/CssBaseline';
import type { ReactNode } from 'react';
import { UpdateBanner } from '../update/UpdateBanner';
import { SideNav } from './SideNav';

export function MainFrame({ children }: { children: ReactNode }) {
  return (
    <div className="flex h-screen w-full flex-row">
      <CssBaseline />
      <SideNav />
      <main className="flex-1 overflow-auto bg-[#ffffff]">
        <UpdateBanner />
        {children}
      </main>
    </div>
  );
}
