import { Link } from 'react-router';
import { useTranslation } from 'react-i18next';

export function NotFoundPage() {
  const { t } = useTranslation();
  return (
    <div className="flex h-full items-center justify-center bg-background p-6 text-foreground" data-testid="not-found">
      <div className="flex max-w-md flex-col items-center gap-4 text-center">
        <div className="rounded-2xl border border-border bg-muted px-5 py-3 font-mono text-3xl font-semibold tracking-wider">
          404
        </div>
        <h1 className="text-2xl font-semibold">{t('notFound.title')}</h1>
        <p className="text-sm text-muted-foreground">{t('notFound.description')}</p>
        <Link
          to="/"
          className="rounded-full bg-foreground px-5 py-2 text-sm font-medium text-background transition-opacity hover:opacity-85"
        >
          {t('notFound.home')}
        </Link>
      </div>
    </div>
  );
}
