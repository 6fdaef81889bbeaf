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
        {/* The circle's stroke starts each turn as a dot; starting mid-turn shows a whole arc in the first frame. */}
        <CircularProgress color="primary" sx={{ '& .MuiCircularProgress-circle': { animationDelay: '-0.7s' } }} />
      </Stack>
    </Stack>
  );
}
