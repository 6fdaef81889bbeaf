import Card from '@mui/material/Card';
import List from '@mui/material/List';
import ListItemButton from '@mui/material/ListItemButton';
import ListItemText from '@mui/material/ListItemText';
import Typography from '@mui/material/Typography';
import { openExternal } from '../routes/openExternal';
import { ExternalUrls } from '../routes/paths';

const links = [
  { text: '操作ヘルプ', url: ExternalUrls.help },
  { text: 'お問い合わせ', url: ExternalUrls.inquiry },
  { text: '利用規約', url: ExternalUrls.tos },
  { text: 'プライバシーポリシー', url: ExternalUrls.privacy },
];

export function HelpPage() {
  return (
    <div>
      <div className="flex flex-row p-2">
        <Typography variant="h5" component="h1">
          ヘルプ
        </Typography>
      </div>
      <Card elevation={0}>
        <List>
          {links.map(({ text, url }) => (
            <ListItemButton key={text} onClick={() => openExternal(url)}>
              <ListItemText primary={text} />
            </ListItemButton>
          ))}
        </List>
      </Card>
    </div>
  );
}
