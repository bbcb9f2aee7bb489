import { useCallback, useEffect, useState } from 'react';
import { Alert, Button, Progress, Statistic, Table, Typography } from 'antd';
import { RefreshCw } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { formatBytes, readStorageUsage, usagePercent, type StorageUsage, type StoreUsage } from './storageUsage';

const LABELLED_STORES = new Set([
  'app_state',
  'image_files',
  'media_files',
  'image_generation_logs',
  'video_generation_logs',
  'agent_chat_messages',
  'prompt_cache',
]);

interface Props {
  /** Reads the figures; the settings dialog passes the browser reader. */
  load?: () => Promise<StorageUsage>;
}

/** The "local-storage" tab of the settings dialog. */
export function StorageUsageView({ load = readStorageUsage }: Props) {
  const { t } = useTranslation();
  const [usage, setUsage] = useState<StorageUsage | null>(null);
  const [error, setError] = useState('');
  const [loading, setLoading] = useState(false);

  const read = useCallback(
    () =>
      load().then(
        (next) => {
          setUsage(next);
          setError('');
        },
        // The previous figures stay next to the error.
        (err: unknown) => setError(err instanceof Error ? err.message : String(err)),
      ),
    [load],
  );

  const refresh = () => {
    setLoading(true);
    void read().finally(() => setLoading(false));
  };

  useEffect(() => {
    void read();
  }, [read]);

  const storeLabel = (name: string) => (LABELLED_STORES.has(name) ? t(`config.localStorage.stores.${name}`) : name);

  return (
    <div className="flex flex-col gap-4" data-testid="storage-usage">
      <div className="flex items-start justify-between gap-4">
        <div>
          <Typography.Title level={5} style={{ margin: 0 }}>
            {t('config.localStorage.title')}
          </Typography.Title>
          <Typography.Text type="secondary">{t('config.localStorage.description')}</Typography.Text>
        </div>
        <Button icon={<RefreshCw size={14} />} loading={loading} onClick={refresh}>
          {t('config.localStorage.refresh')}
        </Button>
      </div>
      {error && <Alert type="error" showIcon title={t('config.localStorage.failed')} description={error} />}
      {usage && (
        <>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
            <Statistic title={t('config.localStorage.idbUsage')} value={formatBytes(usage.database.bytes)} />
            <Statistic title={t('config.localStorage.siteUsage')} value={formatBytes(usage.usage)} />
            <Statistic title={t('config.localStorage.quota')} value={formatBytes(usage.quota)} />
            <Typography.Text type="secondary">{t('config.localStorage.idbUsageHint')}</Typography.Text>
            <Typography.Text type="secondary">{t('config.localStorage.siteUsageHint')}</Typography.Text>
            <Typography.Text type="secondary">{t('config.localStorage.quotaHint')}</Typography.Text>
          </div>
          <div>
            <Typography.Text>{t('config.localStorage.usageRate')}</Typography.Text>
            <Progress percent={usagePercent(usage.usage, usage.quota)} format={(p) => `${(p ?? 0).toFixed(2)}%`} />
          </div>
          <Table<StoreUsage>
            size="small"
            rowKey="name"
            pagination={false}
            title={() => (
              <span>
                {t('config.localStorage.mainData')}{' '}
                <Typography.Text type="secondary">
                  {usage.database.name} v{usage.database.version}
                </Typography.Text>
              </span>
            )}
            dataSource={usage.database.stores}
            columns={[
              {
                title: t('config.localStorage.store'),
                key: 'name',
                render: (_, row) => (
                  <span>
                    {storeLabel(row.name)} <Typography.Text type="secondary">{row.name}</Typography.Text>
                  </span>
                ),
              },
              {
                title: t('config.localStorage.records'),
                key: 'count',
                render: (_, row) => t('config.localStorage.recordCount', { count: row.count }),
              },
              { title: t('config.localStorage.size'), key: 'bytes', render: (_, row) => formatBytes(row.bytes) },
            ]}
          />
        </>
      )}
    </div>
  );
}
