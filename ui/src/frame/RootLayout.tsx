import { ThemeProvider } from '@mui/material/styles';
import { Suspense } from 'react';
import { Outlet } from 'react-router';
import { theme } from '../theme';
import { UserStatus, useUser } from '../user/UserProvider';
import {
  ActivateLinkHandler,
  ActivateSendingKeyAddressHandler,
  EmailVerificationSuccessHandler,
  FileOpenHandler,
  KeyCreationPage,
  MainFrame,
  MessageStack,
  SignUpPage,
  UserInfoPage,
} from './screens';
import { SplashPage } from './SplashPage';

const ignoreDetail = () => {};

function Screen() {
  const { getUserStatus, getKeyNum } = useUser();
  switch (getUserStatus()) {
    case UserStatus.SignedOut:
      return <SignUpPage />;
    case UserStatus.Refreshing:
      return <SplashPage />;
    case UserStatus.Verifying:
      return <UserInfoPage />;
  }
  if (getKeyNum() === 0) return <KeyCreationPage setDetail={ignoreDetail} />;
  return (
    <MainFrame>
      <Suspense fallback={null}>
        <Outlet />
      </Suspense>
    </MainFrame>
  );
}

/** The router's root: messages, link handlers and the screen for the account's state. */
export function RootLayout() {
  return (
    <ThemeProvider theme={theme}>
      <Suspense fallback={null}>
        <MessageStack />
      </Suspense>
      <Suspense fallback={null}>
        <ActivateSendingKeyAddressHandler />
        <ActivateLinkHandler />
        <EmailVerificationSuccessHandler />
        <FileOpenHandler />
      </Suspense>
      {/* The start-up screen stays until the first screen's chunk is there. */}
      <Suspense fallback={<SplashPage />}>
        <Screen />
      </Suspense>
    </ThemeProvider>
  );
}
