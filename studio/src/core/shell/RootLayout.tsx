import { useEffect } from 'react';
import { Outlet, useLocation } from 'react-router';
import { reportPageView } from '../analytics/analytics';
import { AgentSidePanel } from '../../agent/AgentSidePanel';
import { TopBar } from './TopBar';
import { hidesTopBar } from './navigation';

export function RootLayout() {
  const location = useLocation();

  useEffect(() => {
    reportPageView(location.pathname + location.search);
  }, [location.pathname, location.search]);

  return (
    <div className="flex h-full w-full overflow-hidden">
      <div className="flex min-w-0 flex-1 flex-col">
        {!hidesTopBar(location.pathname) && <TopBar />}
        <main className="min-h-0 flex-1 overflow-auto">
          <Outlet />
        </main>
      </div>
      <AgentSidePanel />
    </div>
  );
}
