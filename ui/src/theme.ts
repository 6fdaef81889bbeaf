import { createTheme } from '@mui/material/styles';

export const BRAND_COLOR = '#005F6E';

export const theme = createTheme({
  palette: {
    primary: { main: BRAND_COLOR },
    secondary: { main: BRAND_COLOR },
  },
});
