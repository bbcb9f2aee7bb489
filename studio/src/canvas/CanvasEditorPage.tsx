import { EmptyPage } from '../core/shell/EmptyPage';

export default function Page() {
  return <EmptyPage />;
}
