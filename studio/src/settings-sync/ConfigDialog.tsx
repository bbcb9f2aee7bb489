import { Descriptions, Empty, Modal, Tabs, Tag } from 'antd';
import { useTranslation } from 'react-i18next';
import { useAiConfigStore } from '../core/ai/aiConfigStore';
import { StorageUsageView } from '../core/storage/StorageUsageView';

function ChannelsSummary() {
  const { t } = useTranslation();
  const channels = useAiConfigStore((s) => s.config.channels);
  if (channels.length === 0) return <Empty description={t('config.channels.empty')} />;
  return (
    <div className="flex flex-col gap-3" data-testid="channel-summary">
      {channels.map((channel) => (
        <Descriptions key={channel.id} size="small" bordered column={1} title={channel.name}>
          <Descriptions.Item label={t('config.channels.protocol')}>
            {t(`config.protocols.${channel.apiFormat}`)}
          </Descriptions.Item>
          <Descriptions.Item label={t('config.channels.baseUrl')}>{channel.baseUrl}</Descriptions.Item>
          <Descriptions.Item label={t('config.channels.apiKey')}>
            {channel.apiKey.trim() ? t('config.channels.keySet') : t('config.channels.keyMissing')}
          </Descriptions.Item>
          <Descriptions.Item label={t('config.channels.models')}>
            <div className="flex flex-wrap gap-1">
              {channel.models.map((m) => (
                <Tag key={m.name}>{m.label || m.name}</Tag>
              ))}
            </div>
          </Descriptions.Item>
        </Descriptions>
      ))}
    </div>
  );
}

/** The settings dialog frame; its editing tabs come with the settings page. */
export default function ConfigDialog() {
  const { t } = useTranslation();
  const open = useAiConfigStore((s) => s.isConfigOpen);
  const tab = useAiConfigStore((s) => s.configTab);
  const setOpen = useAiConfigStore((s) => s.setConfigDialogOpen);
  const openOn = useAiConfigStore((s) => s.openConfigDialog);
  const promptContinue = useAiConfigStore((s) => s.shouldPromptContinue);

  return (
    <Modal
      open={open}
      title={t('config.title')}
      width={760}
      footer={null}
      onCancel={() => setOpen(false)}
      destroyOnHidden
      data-testid="config-dialog"
    >
      <Tabs
        activeKey={tab}
        onChange={(key) => openOn(promptContinue, key)}
        items={[
          { key: 'channels', label: t('config.tabs.channels'), children: <ChannelsSummary /> },
          { key: 'local-storage', label: t('config.tabs.localStorage'), children: <StorageUsageView /> },
        ]}
      />
    </Modal>
  );
}
