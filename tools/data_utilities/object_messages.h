// korobject's numbered texts (its own block of the message catalogue).
#pragma once

namespace kor::datautil {

// Names the message numbers that korobject's screens pass to get_msg, each matching the row with
// the same number in object_messages. A number added here needs its row there too; both skip
// 18029. The enum is unscoped, so its values convert to int without a cast, as in
// confirmed(m_sure_create).
enum ObjectMessage : int {
  m_object_title = 18000,
  m_dictionary_label = 18001,
  m_host_label = 18002,
  m_name_prompt = 18003,
  m_need_level_8 = 18004,
  m_create_choice = 18005,
  m_delete_choice = 18006,
  m_file_missing = 18007,
  m_answer_c_or_d = 18008,
  m_usage_word = 18009,
  m_object_arg = 18010,
  m_object_unknown = 18011,
  m_definition_failed = 18012,
  m_key_description_failed = 18013,
  m_description_label = 18014,
  m_file_name_label = 18015,
  m_cant_open = 18016,
  m_cant_stat = 18017,
  m_total_records_is = 18018,
  m_total_unknown = 18019,
  m_require_level = 18020,
  m_to_access_object = 18021,
  m_cant_delete = 18022,
  m_file_word = 18023,
  m_deleted_word = 18024,
  m_cant_create = 18025,
  m_reset_word = 18026,
  m_created_word = 18027,
  m_sure_create = 18028,
  m_confirm_title = 18030,
  m_directory_label = 18031,
  m_may_be_corrupt = 18032,
  m_dictionary_arg = 18033,
  m_sure_delete = 18034,
};

// Makes the table korobject's block of the catalogue.
void install_object_messages();

}  // namespace kor::datautil
