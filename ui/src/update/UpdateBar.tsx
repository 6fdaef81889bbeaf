import CloseIcon from '@mui/icons-material/Close';
import Box from '@mui/material/Box';
import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';

interface UpdateBarProps {
  onClickUpdate: () => void;
  onClickClose: () => void;
}

/** A thin bar that reads as one sentence whose word "再起動" is the button. */
export function UpdateBar({ onClickUpdate, onClickClose }: UpdateBarProps) {
  return (
    <Box
      role="status"
      sx={{
        display: 'flex',
        alignItems: 'center',
        width: '100%',
        height: '32px',
        p: 0,
        bgcolor: 'secondary.main',
        color: 'secondary.contrastText',
      }}
    >
      <Box sx={{ flexGrow: 1 }} />
      <Typography variant="body2">アップデートがあります。アプリの</Typography>
      <Button onClick={onClickUpdate} sx={{ height: '100%', color: 'inherit', textDecoration: 'underline' }}>
        再起動
      </Button>
      <Typography variant="body2">が必要です。</Typography>
      <Box sx={{ flexGrow: 1 }} />
      <Button aria-label="閉じる" onClick={onClickClose} sx={{ height: '100%', color: 'inherit' }}>
        <CloseIcon />
      </Button>
    </Box>
  );
}
