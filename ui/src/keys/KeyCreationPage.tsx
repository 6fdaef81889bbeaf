import DescriptionOutlinedIcon from '@mui/icons-material/DescriptionOutlined';
import KeyIcon from '@mui/icons-material/Key';
import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import Container from '@mui/material/Container';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useState, type ReactNode } from 'react';
import { useMessage } from '../messages/MessageProvider';
import { getOwnerName } from '../user/storage';
import { useUser } from '../user/UserProvider';
import { KeyCreationDialog } from './KeyCreationDialog';
import { restoreFromRecoveryFile } from './restoreFromRecoveryFile';

function ChoiceCard({ icon, text, action }: { icon: ReactNode; text: string; action: ReactNode }) {
  return (
    <Card elevation={0} sx={{ flex: 1, display: 'flex' }}>
      <Stack spacing={2} sx={{ p: 2, flex: 1, justifyContent: 'space-between' }}>
        <Stack spacing={1} sx={{ alignItems: 'center', textAlign: 'center' }}>
          {icon}
          <Typography>{text}</Typography>
        </Stack>
        {action}
      </Stack>
    </Card>
  );
}

/** Shown to a verified account without a key on this device: create a key, or restore one. */
export function KeyCreationPage({ setDetail }: { setDetail?: (originalKeyAddressId: string) => void }) {
  const { user } = useUser();
  const message = useMessage();
  const [dialogOpen, setDialogOpen] = useState(false);
  const [ownerName, setOwnerName] = useState(getOwnerName);

  return (
    <Container>
      <Typography variant="h4" component="h1" sx={{ my: 3 }}>
        カギの作成
      </Typography>
      <Stack direction="row" spacing={2} sx={{ alignItems: 'stretch' }}>
        <ChoiceCard
          icon={<KeyIcon sx={{ fontSize: 48 }} />}
          text="はじめてヴェルクイストをお使いの方はこちら"
          action={
            <Button
              variant="contained"
              fullWidth
              sx={{ fontWeight: 'bold', color: 'common.white' }}
              onClick={() => setDialogOpen(true)}
            >
              カギの作成
            </Button>
          }
        />
        <ChoiceCard
          icon={<DescriptionOutlinedIcon sx={{ fontSize: 48 }} />}
          text="以前ヴェルクイストをお使いで、リカバリーファイルをお持ちの方はこちらから復元できます"
          action={
            <Button
              variant="outlined"
              fullWidth
              sx={{ color: 'grey.700', borderColor: 'grey.500' }}
              onClick={() => void restoreFromRecoveryFile(user, message)}
            >
              リカバリーファイルから復元
            </Button>
          }
        />
      </Stack>
      <KeyCreationDialog
        open={dialogOpen}
        onClose={() => setDialogOpen(false)}
        ownerName={ownerName}
        onOwnerNameChange={setOwnerName}
        setDetail={setDetail}
      />
    </Container>
  );
}
