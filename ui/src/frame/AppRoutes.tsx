import { Route, Routes } from 'react-router';
import { PagePath } from '../routes/paths';
import { RootLayout } from './RootLayout';
import { HelpPage, LockPage, UnlockPage, UserInfoPage } from './screens';

/** The page's routes under RootLayout; the router around them is chosen by the caller. */
export function AppRoutes() {
  return (
    <Routes>
      <Route element={<RootLayout />}>
        <Route path={PagePath.encrypt} element={<LockPage />} />
        <Route path={PagePath.decrypt} element={<UnlockPage />} />
        <Route path={PagePath.userInfo} element={<UserInfoPage />} />
        <Route path={PagePath.help} element={<HelpPage />} />
        {/* Keeps the frame on an unknown path, with an empty page area. */}
        <Route path="*" element={null} />
      </Route>
    </Routes>
  );
}
