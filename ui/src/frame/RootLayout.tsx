import { ThemeProvider } from '@mui/material/styles';
import { Outlet } from 'react-router';
import { SignUpPage } from '../account/SignUpPage';
import { UserInfoPage } from '../account/UserInfoPage';
import { EmailVerificationSuccessHandler } from '../keys/EmailVerificationSuccessHandler';
import { KeyCreationPage } from '../keys/KeyCreationPage';
import { ActivateLinkHandler } from '../links/ActivateLinkHandler';
import { ActivateSendingKeyAddressHandler } from '../links/ActivateSendingKeyAddressHandler';
import { MessageStack } from '../messages/MessageStack';
import { theme } from '../theme';
import { FileOpenHandler } from '../unlock/FileOpenHandler';
import { UserStatus, useUser } from '../user/UserProvider';
import { MainFrame } from './MainFrame';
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
      <Outlet />
    </MainFrame>
  );
}

/** The router's root: messages, link handlers and the screen for the account's state. */
export function RootLayout() {
  return (
    <ThemeProvider theme={theme}>
      <MessageStack />
      <ActivateSendingKeyAddressHandler />
      <ActivateLinkHandler />
      <EmailVerificationSuccessHandler />
      <FileOpenHandler />
      <Screen />
    </ThemeProvider>
  );
}
