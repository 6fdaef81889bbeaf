import GlobalStyles from '@mui/material/GlobalStyles';
import { StyledEngineProvider } from '@mui/material/styles';
import { useEffect } from 'react';
import { BrowserRouter } from 'react-router';
import { AppRoutes } from './frame/AppRoutes';
import { preloadScreens } from './frame/screens';
import { MessageProvider } from './messages/MessageProvider';
import { UserProvider } from './user/UserProvider';

export default function App() {
  // After the first screen has been committed, not before: it must not wait for the other chunks.
  useEffect(() => void preloadScreens(), []);
  return (
    // The component styles go into their own CSS layer, below the utility classes. The order must be
    // the first style rule of the document: the component styles are inserted ahead of the style
    // sheet, and a layer first named later would sink below Tailwind's base layer.
    <StyledEngineProvider enableCssLayer>
      <GlobalStyles styles="@layer theme, base, mui, components, utilities;" />
      <MessageProvider>
        <UserProvider>
          <BrowserRouter>
            <AppRoutes />
          </BrowserRouter>
        </UserProvider>
      </MessageProvider>
    </StyledEngineProvider>
  );
}
