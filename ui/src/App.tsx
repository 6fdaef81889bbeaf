import { StyledEngineProvider, ThemeProvider } from '@mui/material/styles';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { BrowserRouter, Route, Routes } from 'react-router';
import { LOGO_URL } from './logo';
import { theme } from './theme';

function Welcome() {
  return (
    <Stack spacing={2} sx={{ alignItems: 'center', p: 2, my: 4 }}>
      <img src={LOGO_URL} alt="logo" height={50} width={188.9} />
      <Typography variant="h5" component="h1" className="text-primary">
        Velquist
      </Typography>
    </Stack>
  );
}

export default function App() {
  return (
    <StyledEngineProvider enableCssLayer>
      <ThemeProvider theme={theme}>
        <BrowserRouter>
          <Routes>
            <Route path="*" element={<Welcome />} />
          </Routes>
        </BrowserRouter>
      </ThemeProvider>
    </StyledEngineProvider>
  );
}
