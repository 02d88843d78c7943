// A name typed without a space, longer than any label, cell or column is
// wide, in each language: a customer, a material, a lot code or a file name.
export const LONG = Object.freeze({
  en: 'AlMadinaStoneAndMarbleTradingCompanyForGraniteAndQuartzWorks',
  ar: 'شركةالمدينةللحجروالرخاموالجرانيتوالكوارتزوالتجارةالعامةالمحدودة',
});
