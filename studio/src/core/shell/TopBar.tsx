import { lazy, Suspense, useState } from 'react';
import { Link, useLocation } from 'react-router';
import { Drawer, Tooltip } from 'antd';
import { Menu } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { cn } from '../cn';
import { ThemeSwitch } from '../theme/ThemeSwitch';
import { useAiConfigStore } from '../ai/aiConfigStore';
import { BAR_ITEMS, isActiveItem } from './navigation';

// The dialog's contents (tables, forms, editors) load the first time it opens.
const ConfigDialog = lazy(() => import('../../settings-sync/ConfigDialog'));

export function TopBar() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const configOpen = useAiConfigStore((s) => s.isConfigOpen);
  const [configMounted, setConfigMounted] = useState(false);
  if (configOpen && !configMounted) setConfigMounted(true);

  const links = (vertical: boolean) =>
    BAR_ITEMS.map(({ slug, icon: Icon }) => {
      const active = isActiveItem(pathname, slug);
      return (
        <Link
          key={slug}
          to={`/${slug}`}
          onClick={() => setDrawerOpen(false)}
          className={cn(
            'flex items-center gap-2 text-sm transition-colors',
            vertical ? 'rounded-md px-3 py-2 hover:bg-accent' : 'h-14 border-b-2 px-1',
            active ? 'border-foreground font-medium text-foreground' : 'border-transparent text-muted-foreground hover:text-foreground',
          )}
          aria-current={active ? 'page' : undefined}
        >
          <Icon size={16} />
          {t(`navigation.${slug}`)}
        </Link>
      );
    });

  return (
    <header
      className="sticky top-0 z-40 flex h-14 shrink-0 items-center justify-between border-b border-border bg-background/85 px-4 backdrop-blur"
      data-testid="top-bar"
    >
      <div className="flex items-center gap-4">
        <Tooltip title={t('topNav.menu')}>
          <button
            type="button"
            aria-label={t('topNav.openMenu')}
            className="inline-flex h-8 w-8 items-center justify-center rounded-md hover:bg-accent md:hidden"
            onClick={() => setDrawerOpen(true)}
          >
            <Menu size={18} />
          </button>
        </Tooltip>
        <Link to="/" className="text-base font-semibold tracking-tight text-foreground">
          {t('meta.title')}
        </Link>
        {pathname === '/' && <ThemeSwitch />}
        <nav className="hidden items-center gap-5 md:flex">{links(false)}</nav>
      </div>
      <div className="flex items-center gap-2" />
      <Drawer
        placement="left"
        size={280}
        open={drawerOpen}
        onClose={() => setDrawerOpen(false)}
        title={t('topNav.navigation')}
      >
        <nav className="flex flex-col gap-1">{links(true)}</nav>
      </Drawer>
      {configMounted && (
        <Suspense fallback={null}>
          <ConfigDialog />
        </Suspense>
      )}
    </header>
  );
}
