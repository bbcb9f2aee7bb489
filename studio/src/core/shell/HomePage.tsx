import { useNavigate } from 'react-router';
import { Button } from 'antd';
import { useTranslation } from 'react-i18next';
import { useThemeStore } from '../theme/themeStore';
import { NAV_ITEMS } from './navigation';
import { HomeBackdrop } from './HomeBackdrop';

export function HomePage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const dark = useThemeStore((s) => s.theme === 'dark');

  return (
    <div className="relative h-full overflow-auto bg-[#F4F2ED] dark:bg-[#141110]" data-testid="home-page">
      <HomeBackdrop key={dark ? 'dark' : 'light'} dark={dark} />
      <div className="relative flex min-h-full flex-col items-center justify-center gap-8 px-6 py-16">
        <h1 className="text-6xl font-semibold tracking-tight text-foreground sm:text-7xl">{t('meta.title')}</h1>
        <Button type="primary" size="large" shape="round" onClick={() => navigate(`/${NAV_ITEMS[0].slug}`)}>
          {t('home.start')}
        </Button>
      </div>
    </div>
  );
}
