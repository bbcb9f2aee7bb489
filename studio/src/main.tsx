import './core/i18n';
import './index.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { createBrowserRouter, RouterProvider } from 'react-router';
import { startAnalytics } from './core/analytics/analytics';
import { Providers } from './core/shell/Providers';
import { routes } from './core/shell/routes';
import { takeDirectImport } from './core/shell/ShellEffects';

export const BODY_FONT = '"SF Pro Display", "SF Pro Text", "PingFang SC", "Microsoft YaHei", "Helvetica Neue", sans-serif';

startAnalytics();
document.body.style.fontFamily = BODY_FONT;
takeDirectImport();

const router = createBrowserRouter(routes);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Providers>
      <RouterProvider router={router} />
    </Providers>
  </StrictMode>,
);
