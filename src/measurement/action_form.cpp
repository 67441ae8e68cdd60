/*
 * Builds the widgets of the action rule dialog and mirrors them onto a TActionEditor, which holds
 * the rule's fields and enforces its rules. Widget signals pass user changes to the editor, and
 * ShowState then copies the editor's state back, because a setter may change another field or
 * refuse a value. binding_ is set while the form writes its own widgets, so that those writes do
 * not reach the editor as user changes. EditAction runs one edit: captions, Load, ShowState, the
 * modal loop, Store only when accepted, then Close.
 */
#include "measurement/action_form.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/log_message.h"
#include "platform/translation.h"

TActionForm::TActionForm(TContext context, QWidget* parent)
    : TDialogBase(context.Help, kHelpAction, parent),
      editor_(TActionEditor::TContext{context.Prompts, context.FileDialogs,
                                      std::move(context.PluginFolder), context.Runner}) {
  setObjectName(QStringLiteral("ActionForm"));

  // Four label and field pairs: the label in row 0 and its field in row 1 of the same column.
  auto* fields = new QGridLayout;
  LabelSelection_ = new QLabel(this);
  LabelSequence_ = new QLabel(this);
  LabelPrinting_ = new QLabel(this);
  LabelStorage_ = new QLabel(this);
  ComboBoxSelection_ = new QComboBox(this);
  EditSequence_ = new QLineEdit(this);
  // Digits only: a frequency is never negative, and 0 is "never".
  EditSequence_->setValidator(new QIntValidator(0, 999999, EditSequence_));
  ComboBoxPrinting_ = new QComboBox(this);
  ComboBoxStorage_ = new QComboBox(this);
  fields->addWidget(LabelSelection_, 0, 0);
  fields->addWidget(ComboBoxSelection_, 1, 0);
  fields->addWidget(LabelSequence_, 0, 1);
  fields->addWidget(EditSequence_, 1, 1);
  fields->addWidget(LabelPrinting_, 0, 2);
  fields->addWidget(ComboBoxPrinting_, 1, 2);
  fields->addWidget(LabelStorage_, 0, 3);
  fields->addWidget(ComboBoxStorage_, 1, 3);

  GroupPlugins_ = new QGroupBox(this);
  ListPlugins_ = new QTreeWidget(GroupPlugins_);
  ListPlugins_->setRootIsDecorated(false);
  ListPlugins_->setColumnCount(3);
  ListPlugins_->header()->setStretchLastSection(true);
  ButtonAdd_ = new QPushButton(GroupPlugins_);
  ButtonRemove_ = new QPushButton(GroupPlugins_);
  ButtonSetup_ = new QPushButton(GroupPlugins_);
  auto* pluginButtons = new QVBoxLayout;
  pluginButtons->addWidget(ButtonAdd_);
  pluginButtons->addWidget(ButtonRemove_);
  pluginButtons->addWidget(ButtonSetup_);
  pluginButtons->addStretch();
  auto* pluginLayout = new QHBoxLayout(GroupPlugins_);
  pluginLayout->addWidget(ListPlugins_);
  pluginLayout->addLayout(pluginButtons);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(GroupPlugins_);
  layout->addWidget(CreateButtonRow());
  for (QPushButton* button : {ButtonAdd_, ButtonRemove_, ButtonSetup_}) {
    MakeOnlyDefault(ButtonOK_, {button});
  }

  // Clearing and refilling the combo boxes in ShowCaptions emits this signal; binding_ keeps those
  // indices from reaching the editor.
  connect(ComboBoxSelection_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!binding_) {
      editor_.SetCondition(index);
    }
  });
  connect(EditSequence_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!binding_) {
      editor_.SetSequence(text);
    }
  });
  // Printing and storage can change each other, so after each change the whole state is shown
  // again.
  connect(ComboBoxPrinting_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!binding_) {
      editor_.SetPrinting(index);
      ShowState();
    }
  });
  connect(ComboBoxStorage_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (!binding_) {
      editor_.SetStorage(index);
      ShowState();
    }
  });
  // indexOfTopLevelItem gives -1 when there is no current item, which Select treats as no
  // selection. Only the buttons are refreshed, because rebuilding the list here would reset its
  // current item.
  connect(ListPlugins_, &QTreeWidget::currentItemChanged, this, [this] {
    if (!binding_) {
      editor_.Select(ListPlugins_->indexOfTopLevelItem(ListPlugins_->currentItem()));
      ShowButtons();
    }
  });
  connect(ButtonAdd_, &QPushButton::clicked, this, [this] {
    // The whole list is rebuilt, since the new plug-in, or the existing one it duplicates, is now
    // selected; the return value is not needed.
    editor_.AddPluginClick();
    ShowState();
  });
  connect(ButtonRemove_, &QPushButton::clicked, this, [this] {
    editor_.RemovePlugin();
    ShowState();
  });
  // Setup does not change the list, so nothing is refreshed.
  connect(ButtonSetup_, &QPushButton::clicked, this, [this] { editor_.SetupPlugin(); });
  ShowCaptions();
}

void TActionForm::ShowCaptions() {
  binding_ = true;
  setWindowTitle(Translate(QStringLiteral("Einstellungen für Aktion")));
  LabelSelection_->setText(Translate(QStringLiteral("Auswahl")));
  LabelSequence_->setText(Translate(QStringLiteral("Sequenz")));
  LabelPrinting_->setText(Translate(QStringLiteral("Online-Druck")));
  LabelStorage_->setText(Translate(QStringLiteral("Protokolldatei")));
  // The combo boxes are refilled from the editor's name lists so that their indices match the
  // editor's values.
  ComboBoxSelection_->clear();
  ComboBoxSelection_->addItems(TActionEditor::ConditionNames());
  ComboBoxPrinting_->clear();
  ComboBoxPrinting_->addItems(TActionEditor::PrintingNames());
  ComboBoxStorage_->clear();
  ComboBoxStorage_->addItems(TActionEditor::StorageNames());
  GroupPlugins_->setTitle(Translate(QStringLiteral("Plug-Ins")));
  ListPlugins_->setHeaderLabels({Translate(QStringLiteral("Name")),
                                 Translate(QStringLiteral("Verzeichnis")),
                                 Translate(QStringLiteral("Version"))});
  ButtonAdd_->setText(Translate(QStringLiteral("Hinzufügen ...")));
  ButtonRemove_->setText(Translate(QStringLiteral("Entfernen")));
  ButtonSetup_->setText(Translate(QStringLiteral("Setup ...")));
  ButtonOK_->setText(Translate(QStringLiteral("OK")));
  ButtonCancel_->setText(Translate(QStringLiteral("Abbrechen")));
  // ButtonHelp_ may be null, so it is checked before use.
  if (ButtonHelp_ != nullptr) {
    ButtonHelp_->setText(Translate(QStringLiteral("Hilfe")));
  }
  binding_ = false;
}

void TActionForm::ShowState() {
  binding_ = true;
  // Condition -1 leaves the combo box without a current item.
  ComboBoxSelection_->setCurrentIndex(editor_.Condition());
  // Set only when it differs, because setText would move the cursor while the user is typing.
  if (EditSequence_->text() != editor_.Sequence()) {
    EditSequence_->setText(editor_.Sequence());
  }
  ComboBoxPrinting_->setCurrentIndex(editor_.Printing());
  ComboBoxStorage_->setCurrentIndex(editor_.Storage());
  // The list is rebuilt from the editor each time, so row i always stands for plug-in i.
  ListPlugins_->clear();
  for (int i = 0; i < editor_.PluginCount(); ++i) {
    const TActionPluginRow row = editor_.PluginRow(i);
    new QTreeWidgetItem(ListPlugins_, QStringList{row.Name, row.Folder, row.Version});
  }
  // topLevelItem(-1) is null, which clears the current item.
  ListPlugins_->setCurrentItem(ListPlugins_->topLevelItem(editor_.Selected()));
  ShowButtons();
  binding_ = false;
}

void TActionForm::ShowButtons() {
  ButtonRemove_->setEnabled(editor_.RemoveEnabled());
  ButtonSetup_->setEnabled(editor_.SetupEnabled());
}

bool TActionForm::EditAction(TActionRec& rule) {
  LogTrace("TActionForm.EditAction");
  // The captions are refilled before Load, so ShowState can then select the editor's values in
  // full lists.
  ShowCaptions();
  editor_.Load(rule);
  ShowState();
  const bool accepted = exec() == QDialog::Accepted;
  if (accepted) {
    // On cancel the rule stays untouched.
    editor_.Store(rule);
  }
  // Runs whether the dialog was accepted or not, so the plug-in objects do not outlive the dialog
  // run and the runner reaps ended setups.
  editor_.Close();
  ListPlugins_->clear();
  return accepted;
}

void TActionForm::ShowAction(const TActionRec& rule, QTreeWidgetItem* item) {
  LogTrace("TActionForm.ShowAction");
  const QStringList texts = ActionRowTexts(rule);
  // One column for each text of ActionRowTexts.
  for (int column = 0; column < texts.size(); ++column) {
    item->setText(column, texts[column]);
  }
}
