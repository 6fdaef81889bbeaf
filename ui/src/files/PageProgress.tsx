import CircularProgress from '@mui/material/CircularProgress';

/** Takes a page's place while a value it shows is still being fetched. */
export function PageProgress() {
  return (
    <div className="flex h-screen w-full items-center justify-center">
      <CircularProgress />
    </div>
  );
}
