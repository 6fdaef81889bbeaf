import Card from '@mui/material/Card';
import Skeleton from '@mui/material/Skeleton';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';

/** Stands in for a block while the account record loads. */
export function AccountSkeleton() {
  return (
    <Card elevation={0} data-testid="account-skeleton">
      <Stack spacing={1} sx={{ p: 2 }}>
        <Typography variant="caption" color="textSecondary">
          アカウント
        </Typography>
        <Skeleton variant="text" />
        <Skeleton variant="text" />
      </Stack>
    </Card>
  );
}
