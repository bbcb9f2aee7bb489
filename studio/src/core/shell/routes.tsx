import type { RouteObject } from 'react-router';
import { RootLayout } from './RootLayout';
import { HomePage } from './HomePage';
import { NotFoundPage } from './NotFoundPage';

type PageModule = Promise<{ default: React.ComponentType }>;

// Pages of the other subsystems load on demand, keeping the first script small.
const lazyPage = (load: () => PageModule) => async () => ({ Component: (await load()).default });

export const routes: RouteObject[] = [
  {
    element: <RootLayout />,
    children: [
      { path: '/', element: <HomePage /> },
      { path: '/image', lazy: lazyPage(() => import('../../workbenches/ImageWorkbenchPage')) },
      { path: '/video', lazy: lazyPage(() => import('../../workbenches/VideoWorkbenchPage')) },
      { path: '/assets', lazy: lazyPage(() => import('../../assets/AssetLibraryPage')) },
      { path: '/canvas', lazy: lazyPage(() => import('../../canvas/CanvasListPage')) },
      { path: '/canvas/:id', lazy: lazyPage(() => import('../../canvas/CanvasEditorPage')) },
      { path: '/config', lazy: lazyPage(() => import('../../settings-sync/SettingsPage')) },
    ],
  },
  { path: '*', element: <NotFoundPage /> },
];
