import { useEffect, useMemo, type ReactNode } from 'react';
import { App as AntApp, ConfigProvider } from 'antd';
import { StyleProvider } from '@ant-design/cssinjs';
import { ProConfigProvider } from '@ant-design/pro-components';
import zhCN from 'antd/locale/zh_CN';
import enUS from 'antd/locale/en_US';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';
import { useTranslation } from 'react-i18next';
import dayjs from 'dayjs';
import 'dayjs/locale/zh-cn';
import { useThemeStore } from '../theme/themeStore';
import { antdThemeFor } from '../theme/antdTheme';
import { applyThemeToDocument } from '../theme/themeBoot';
import { ShellEffects } from './ShellEffects';

const queryClient = new QueryClient({
  defaultOptions: {
    queries: { staleTime: 30_000, retry: false, refetchOnWindowFocus: false },
  },
});

function useDocumentLanguage(): string {
  const { t, i18n } = useTranslation();
  const language = i18n.resolvedLanguage === 'en-US' ? 'en-US' : 'zh-CN';
  useEffect(() => {
    document.documentElement.lang = language;
    document.title = t('meta.title');
    document.querySelector('meta[name="description"]')?.setAttribute('content', t('meta.description'));
    dayjs.locale(language === 'zh-CN' ? 'zh-cn' : 'en');
  }, [language, t]);
  return language;
}

export function Providers({ children }: { children: ReactNode }) {
  const theme = useThemeStore((s) => s.theme);
  const language = useDocumentLanguage();
  const themeConfig = useMemo(() => antdThemeFor(theme), [theme]);

  useEffect(() => applyThemeToDocument(theme), [theme]);

  return (
    // Component styles go into their own cascade layer so utility classes can override them.
    <StyleProvider layer>
      <ConfigProvider locale={language === 'zh-CN' ? zhCN : enUS} theme={themeConfig}>
        <ProConfigProvider dark={theme === 'dark'}>
          <AntApp className="h-full">
            <QueryClientProvider client={queryClient}>
              <ShellEffects />
              {children}
            </QueryClientProvider>
          </AntApp>
        </ProConfigProvider>
      </ConfigProvider>
    </StyleProvider>
  );
}
