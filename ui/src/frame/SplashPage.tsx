import CircularProgress from '@mui/material/CircularProgress';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { LOGO_URL } from '../logo';

/** Shown while the stored sign-in is being restored. */
export function SplashPage() {
  return (
    <Stack spacing={2} sx={{ alignItems: 'center', p: 2, my: 4 }}>
      <img src={LOGO_URL} alt="logo" height={50} width={188.9} />
      <Stack spacing={2} sx={{ alignItems: 'center', p: 4 }}>
        <Typography variant="h5" component="h1">
          起動中
        </Typography>
        {/* The growing and shrinking arc is a dot at the start of each turn, and the first frame can come
            at any point of a turn (the page is busy loading then): a fixed arc is whole in every frame. */}
        <CircularProgress color="primary" disableShrink />
      </Stack>
    </Stack>
  );
}
